// A console port open on an 80 x 25 headless screen, with the cells at hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/conheadless.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"

class ScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25});
    backend_ = backend.get();
    conInstallBackend(std::move(backend));
    conOpen(-1);
  }
  void TearDown() override { conClose(); }
  ConCell cell(int x, int y) const { return backend_->grid()[y * 80 + x]; }
  // n characters of a row from x.
  std::string row(int y, int x, int n) const {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(cell(x + i, y).ch);
    return s;
  }
  // Every cell, character and attribute, as bytes.
  std::string screen() const {
    const auto& grid = backend_->grid();
    return std::string(reinterpret_cast<const char*>(grid.data()), grid.size() * sizeof(ConCell));
  }
  HeadlessConsole* backend_ = nullptr;
};
