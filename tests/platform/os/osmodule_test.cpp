/*
 * Checks how osModuleFileName turns module names into shared object names, and how loading, symbol
 * lookup and error text behave on real libraries. The load tests open small libraries, find
 * entries by name and call them through cast pointers, then free the handles. A load that fails
 * must return null and leave a text in osModuleError. The current directory and KTEXEDIR belong to
 * the whole process, so the test that changes them puts the directory back through InDir and
 * unsets the variable.
 */
#include "os/osmodule.h"

#include "kttest.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(ModuleFileName, MapsSuiteNamesToSharedObjects) {
  // RowCache.DLL gains the prefix and changes its suffix whatever the suffix's case, while
  // libsqora.so.19.1 is already a shared object name and passes unchanged.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"odbcgate.dll", "libodbcgate.so"},
      {"RowCache.DLL", "libRowCache.so"},
      {"cpmapper", "libcpmapper.so"},
      {"libsqora.so.19.1", "libsqora.so.19.1"},
      {"libfoo.so", "libfoo.so"},
      {"libkttrace.dll", "libkttrace.so"},
      {"/opt/kt/odbcgate.dll", "/opt/kt/libodbcgate.so"},
      {"sub\\dir\\x.dll", "sub/dir/libx.so"},
  };
  for (const auto& c : cases) EXPECT_EQ(osModuleFileName(c.in), c.out) << c.in;
}

using EntryFn = int (*)();

int callAnswer(void* module) {
  auto fn = reinterpret_cast<EntryFn>(osModuleSymbol(module, "ktTestModuleAnswer"));
  // A missing entry gives -1, which shows up as a mismatch with 42 instead of a call through null.
  return fn ? fn() : -1;
}

TEST(ModuleLoad, FindsModuleBesideTheAsker) {
  void* m = osModuleLoad("kttestmod.dll");
  ASSERT_NE(m, nullptr) << osModuleError();
  EXPECT_EQ(callAnswer(m), 42);
  EXPECT_EQ(osModuleSymbol(m, "noSuchEntry"), nullptr);
  EXPECT_FALSE(osModuleError().empty());
  osModuleFree(m);
}

// Runs the body with the current directory changed, restoring it after.
class InDir {
 public:
  explicit InDir(const std::string& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InDir() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST(ModuleLoad, UsesKtExeDirAndNeverTheCurrentDirectory) {
  kttest::TempDir exeDir, cwd;
  // The copies carry different names, so finding one cannot be mistaken for finding the other.
  fs::copy_file(kttest::testBinDir() + "/libkttestmod.so", exeDir.file("libktexedirmod.so"));
  fs::copy_file(kttest::testBinDir() + "/libkttestmod.so", cwd.file("libktcwdmod.so"));

  InDir in(cwd.path());
  ::setenv("KTEXEDIR", exeDir.path().c_str(), 1);
  void* viaExeDir = osModuleLoad("ktexedirmod.dll");
  // This load comes last, so the error text checked below belongs to it.
  void* viaCwd = osModuleLoad("ktcwdmod.dll");
  ::unsetenv("KTEXEDIR");

  ASSERT_NE(viaExeDir, nullptr) << osModuleError();
  EXPECT_EQ(callAnswer(viaExeDir), 42);
  EXPECT_EQ(viaCwd, nullptr) << "a module in the current directory was loaded";
  EXPECT_FALSE(osModuleError().empty());
  osModuleFree(viaExeDir);
}

TEST(ModuleLoad, AbsentModuleIsNullWithReason) {
  EXPECT_EQ(osModuleLoad("surely-absent-module.dll"), nullptr);
  EXPECT_NE(osModuleError().find("surely-absent"), std::string::npos) << osModuleError();
}

TEST(ModuleLoad, EachSharedLibraryKeepsItsOwnRuntimeGlobals) {
  void* a = osModuleLoad("ktglobal_a.dll");
  void* b = osModuleLoad("ktglobal_b.dll");
  ASSERT_NE(a, nullptr) << osModuleError();
  ASSERT_NE(b, nullptr) << osModuleError();
  auto setA = reinterpret_cast<void (*)(int)>(osModuleSymbol(a, "probeSetUserNumber"));
  auto getA = reinterpret_cast<int (*)()>(osModuleSymbol(a, "probeGetUserNumber"));
  auto getB = reinterpret_cast<int (*)()>(osModuleSymbol(b, "probeGetUserNumber"));
  ASSERT_TRUE(setA && getA && getB);
  // Only a is set: it must read back 7 while b still holds its initial 0.
  setA(7);
  EXPECT_EQ(getA(), 7);
  EXPECT_EQ(getB(), 0) << "the two libraries share one runtime global";
  // Only the probe's two entries leave the library.
  EXPECT_EQ(osModuleSymbol(a, "rtlUserNumber"), nullptr);
  osModuleFree(a);
  osModuleFree(b);
}

}  // namespace
