// The exports' catch-all, loaded as a C++ caller loads the library: an
// exception thrown by one of the caller's own procedures inside the library
// comes back as the export's failure value, not as the end of the process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "btapifixture.h"
#include "btrv/core/btapi.h"
#include "kttest.h"

namespace {

template <class F>
F exported(const char* name) {
  static void* lib = dlopen((kttest::binDir() + "/libisamgate.so").c_str(), RTLD_NOW);
  EXPECT_NE(lib, nullptr) << dlerror();
  return reinterpret_cast<F>(dlsym(lib, name));
}

void* throwingAlloc(size_t) { throw std::bad_alloc(); }
int32_t throwingLoop(const BshTableInfo*, intptr_t) { throw 42; }

using IsamgateGuard = BtApi;

TEST_F(IsamgateGuard, ACallersExceptionComesBackAsTheFailureValue) {
  writeBank();
  const auto open = exported<decltype(&BtOpenDataBaseEx2)>("BtOpenDataBaseEx2");
  const auto loop = exported<decltype(&BtLoopTables)>("BtLoopTables");
  const auto close = exported<decltype(&BtCloseDataBase)>("BtCloseDataBase");
  ASSERT_TRUE(open && loop && close);
  const char* data = dir.path().c_str();

  EXPECT_EQ(open("bank", data, nullptr, throwingAlloc, nullptr, nullptr, 1, 1, nullptr, 0),
            nullptr);

  BtDatabase* db = open("bank", data, nullptr, nullptr, nullptr, nullptr, 0, 1, nullptr, 0);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(loop(db, throwingLoop, 0), -1);
  close(db);
}

}  // namespace
