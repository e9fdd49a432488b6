// The fixture of the recordset tests against the fake recordset module:
// a command of the fake command driver, and recordsets over it whose
// module calls land in the fake's log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakerset.h"
#include "ktdclient.h"
#include "ktderrorexpect.h"
#include "kttest.h"
#include "os/osmodule.h"

class RsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = osModuleLoad(driverPath());
    ASSERT_NE(module_, nullptr) << osModuleError();
    reinterpret_cast<void (*)()>(osModuleSymbol(module_, "ktdFakeCmdReset"))();
    fakerset::reset();
    con_.setConString("fake");
  }
  void TearDown() override {
    rs_.reset();
    cmd_.close();
    con_.close();
    env_.close();
    osModuleFree(module_);
  }
  static std::string driverPath() { return kttest::testBinDir() + "/libktdfakecmd.so"; }
  std::string cmdLog() const {
    return reinterpret_cast<const char* (*)()>(osModuleSymbol(module_, "ktdFakeCmdLog"))();
  }
  // The key columns the fake driver's catalogue names: "p1".."pn".
  void setKeyColumns(int32_t n) {
    reinterpret_cast<void (*)(int32_t, bool)>(osModuleSymbol(module_, "ktdFakeCmdProcedure"))(
        n, false);
  }
  // A recordset over the command, opened and moved onto its first row,
  // with the log cleared after that.
  CKtdRecordset& positioned(KTDCursorLocation_t location = KTDLOCATION_CLIENT,
                            KTDCursorType_t type = KTDCURSOR_STATIC) {
    rs_ = std::make_unique<CKtdRecordset>(cmd_, location, type);
    EXPECT_TRUE(rs_->moveNext());
    fakerset::state().log.clear();
    return *rs_;
  }
  // A recordset that is only constructed.
  CKtdRecordset& closed() {
    rs_ = std::make_unique<CKtdRecordset>(cmd_, KTDLOCATION_CLIENT, KTDCURSOR_STATIC);
    return *rs_;
  }

  void* module_ = nullptr;
  CKtdEnvironment env_{"fake", driverPath().c_str()};
  CKtdConnection con_{env_, nullptr, nullptr, nullptr, 0};
  CKtdCommand cmd_{con_, "select * from accounts"};
  std::unique_ptr<CKtdRecordset> rs_;
};
