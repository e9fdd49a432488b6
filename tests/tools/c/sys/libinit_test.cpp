#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>

#include "kttest.h"

namespace {

bool cpmapperLoaded() {
  void* h = dlopen((kttest::binDir() + "/libcpmapper.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// A loaded library binds its own code-page mapper and sets up nothing of
// the program's: no lock table, no thread slot, no call lock; unloading it
// releases the mapper.
TEST(LibraryRuntimeInit, RunsOnlyTheLibrarySteps) {
  setenv("KTEXEDIR", kttest::binDir().c_str(), 1);
  ASSERT_FALSE(cpmapperLoaded());
  // The loader keeps a library while a thread still holds thread-local
  // objects of it, so the library is loaded and probed on a thread of its
  // own that has ended before the library is closed.
  void* lib = nullptr;
  int bound = -1, locks = -1, slot = -1, callLock = -1;
  std::thread([&] {
    lib = dlopen((kttest::testBinDir() + "/libktlibinitprobe.so").c_str(), RTLD_NOW);
    using ProbeFn = void (*)(int*, int*, int*, int*);
    auto probe = lib ? reinterpret_cast<ProbeFn>(dlsym(lib, "probeLibraryState")) : nullptr;
    if (probe) probe(&bound, &locks, &slot, &callLock);
  }).join();
  ASSERT_NE(lib, nullptr) << dlerror();
  EXPECT_EQ(bound, 1);
  EXPECT_EQ(locks, 0);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(callLock, 0);
  EXPECT_TRUE(cpmapperLoaded());
  dlclose(lib);
  EXPECT_FALSE(cpmapperLoaded());
  unsetenv("KTEXEDIR");
}

}  // namespace
