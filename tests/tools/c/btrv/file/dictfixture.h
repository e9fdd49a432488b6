// Structure dictionaries on disk for the tests of the dictionary manager
// and the file layer's uses of it: written by mkdict (through the file
// layer) or by the Python writer (straight through libktbtrv.so).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "btrv/btrvfile.h"
#include "btrv/dict/dict.h"
#include "intfile.h"
#include "kttest.h"
#include "layerscope.h"

// A dictionary manager of the test's own over the real record manager.
class DictFixture : public testing::Test {
 protected:
  static void SetUpTestSuite() { takeRecordManager(); }
  static void TearDownTestSuite() { dropRecordManager(); }
  void SetUp() override {
    scope.emplace(dir.file("trace.log"));
    ASSERT_NE(dictInit(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(dictDone(), 1);
    btrvCloseAll();
    btrvStopAllClients();
    scope.reset();
  }

  // The dictionary at dir/name written by mkdict from the description.
  std::string mkdict(const std::string& name, const std::string& description) {
    const std::string path = dir.file(name), text = dir.file(name + ".txt");
    kttest::writeFile(text, description);
    std::string out;
    EXPECT_EQ(kttest::runProgram({"/bin/sh", "-c", "exec \"$0\" \"$1\" < \"$2\"",
                                  kttest::testBinDir() + "/mkdict", path, text},
                                 &out),
              0)
        << out;
    return path;
  }
  // The dictionary at dir/name written by the Python writer from the JSON
  // list of structures.
  std::string pydict(const std::string& name, const std::string& json) {
    const std::string path = dir.file(name);
    std::string out;
#ifdef KT_ASAN_RUNTIME
    kttest::ScopedEnv preload("LD_PRELOAD", KT_ASAN_RUNTIME);
    kttest::ScopedEnv options("ASAN_OPTIONS", "detect_leaks=0");
#endif
    EXPECT_EQ(kttest::runProgram({"/usr/bin/python3", KT_DICTWRITER_PY,
                                  kttest::binDir() + "/libktbtrv.so", path, json},
                                 &out),
              0)
        << out;
    return path;
  }

  kttest::TempDir dir;
  std::optional<LayerScope> scope;
#ifdef KT_SANITIZED
  kttest::ScopedEnv exeDir{"KTEXEDIR", kttest::binDir().c_str()};
#endif
};

// A description given back when the test ends.
struct HeldStruct {
  explicit HeldStruct(DictStruct* d) : desc(d) {}
  ~HeldStruct() { dictReleaseStruct(&desc); }
  HeldStruct(const HeldStruct&) = delete;
  HeldStruct& operator=(const HeldStruct&) = delete;
  DictStruct* desc;
};
