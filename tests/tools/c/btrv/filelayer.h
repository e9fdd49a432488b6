// The file layer over the recording requester (requester/btrvrecorder.cpp):
// the gate's fixture with the open-file list, the operation log and the
// settings each test may change.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "btrv/btrvfile.h"
#include "gatefixture.h"
#include "layerscope.h"

// Files of the recording requester, closed after each test.
class BtrvFileLayer : public BtrvGate {
 protected:
  void SetUp() override {
    BtrvGate::SetUp();
    btrvFileListInit();
    scope.emplace(dir.file("trace.log"));
  }
  void TearDown() override {
    btrvCloseAll();
    scope.reset();
    btrvFileListDone();
    BtrvGate::TearDown();
  }

  BtrvFile* open(const char* name = "acct.btr", int32_t mode = 0, int32_t keyNum = 0,
                 const char* owner = nullptr) {
    BtrvFile* file = nullptr;
    EXPECT_EQ(btrvOpen(&file, name, mode, 64, 16, keyNum, nullptr, nullptr, owner, nullptr), 0);
    return file;
  }
  // "op=<op> keynum=<n>" of each call, in order.
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const std::string& line : calls()) {
      int op = 0, keyNum = 0;
      if (std::sscanf(line.c_str(), "%*s op=%d keynum=%d", &op, &keyNum) == 2)
        out.push_back("op=" + std::to_string(op) + " keynum=" + std::to_string(keyNum));
    }
    return out;
  }
  std::vector<std::string> log() const { return scope->log(); }

  std::optional<LayerScope> scope;
};
