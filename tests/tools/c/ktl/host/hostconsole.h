// A headless console of 80 x 25 for the host's in-process tests, fed by
// a key script, with the rows read back as UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "console/conheadless.h"
#include "console/conkeyscript.h"
#include "files/fssysname.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"

class HostConsole : public testing::Test {
 protected:
  void TearDown() override { close(); }
  void open(const std::string& keys = "") {
    std::deque<ConScriptItem> script;
    std::string bad;
    ASSERT_TRUE(conParseKeyScript(keys, script, bad)) << bad;
    auto backend = std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}, "", "",
                                                     std::move(script));
    backend_ = backend.get();
    conInstallBackend(std::move(backend));
    conOpen(-1);
  }
  void close() {
    if (!backend_) return;
    conClose();
    backend_ = nullptr;
  }
  // The row's characters as UTF-8, trailing blanks cut.
  std::string row(int y) const {
    std::string s;
    for (int x = 0; x < 80; ++x) s += char(backend_->grid()[y * 80 + x].ch);
    s.erase(s.find_last_not_of(' ') + 1);
    return fsCpToUtf8(s, cpKtOem);
  }
  HeadlessConsole* backend_ = nullptr;
};
