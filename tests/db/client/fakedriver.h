// The fake driver module seen from the tests: its path, and its call log,
// held open by the fixture so that it outlives the environments under test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ktdclient.h"
#include "ktderrorexpect.h"
#include "kttest.h"
#include "os/osmodule.h"

class FakeDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = osModuleLoad(path());
    ASSERT_NE(module_, nullptr) << osModuleError();
    reinterpret_cast<void (*)()>(osModuleSymbol(module_, "ktdFakeReset"))();
  }
  void TearDown() override {
    if (module_) osModuleFree(module_);
  }
  static std::string path() { return kttest::testBinDir() + "/libktdfakedriver.so"; }
  std::string log() const {
    return reinterpret_cast<const char* (*)()>(osModuleSymbol(module_, "ktdFakeLog"))();
  }

 private:
  void* module_ = nullptr;
};
