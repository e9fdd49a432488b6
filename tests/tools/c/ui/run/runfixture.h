// A headless 80 x 25 console with the message registry on, key scripts
// pushed into the key queue and the procedure's log at hand.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "../engine/screenfixture.h"
#include "ui/con/coninputstate.h"
#include "ui/con/keyqueue.h"
#include "ui/msg/msghandler.h"

class RunTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    msgHandlerInit();
  }
  void TearDown() override {
    while (keyPop()) {
    }
    msgHandlerDone();
    ScreenTest::TearDown();
  }
  static void keys(std::initializer_list<int> codes) {
    for (int c : codes) keyPush(c);
  }
  static void mouseAt(int x, int y) {
    conInput().mouseX = x;
    conInput().mouseY = y;
  }
};
