// A console port open on a headless back end of its own, with the grid at
// hand for cell-by-cell checks.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/conheadless.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"

class PortTest : public testing::Test {
 protected:
  void open(ConSize size, ConSize maxSize, int mode = -1) {
    auto backend = std::make_unique<HeadlessConsole>(size, maxSize);
    backend_ = backend.get();
    conInstallBackend(std::move(backend));
    mode_ = conOpen(mode);
  }
  void SetUp() override { open({10, 4}, {10, 4}); }
  void TearDown() override { conClose(); }

  ConCell cell(int x, int y) const { return backend_->grid()[y * backend_->size().cols + x]; }
  // The characters of a row, and its attributes as hex pairs.
  std::string chars(int y) const {
    std::string s;
    for (int x = 0; x < backend_->size().cols; ++x) s += static_cast<char>(cell(x, y).ch);
    return s;
  }
  std::string attrs(int y) const {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (int x = 0; x < backend_->size().cols; ++x) {
      s += hex[cell(x, y).attr >> 4];
      s += hex[cell(x, y).attr & 15];
    }
    return s;
  }

  HeadlessConsole* backend_ = nullptr;
  int mode_ = 0;
};
