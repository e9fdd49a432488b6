// A demo file made by condemo (a process of its own, as another user's
// program would change the file) browsed on an 80 x 25 headless console.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "btrv/btrvcalllock.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvthread.h"
#include "btrv/dict/dict.h"
#include "console/conheadless.h"
#include "console/conkeyscript.h"
#include "files/fssysname.h"
#include "kttest.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/browse/browserun.h"
#include "ui/panel/panelbits.h"

// A UTF-8 text in the browser's code page.
inline std::string toOem(const std::string& text) { return fsUtf8ToCp(text, cpKtOem); }

class BrowseTest : public testing::Test {
 protected:
  void SetUp() override {
    btrvStatusInit();
    btrvFileListInit();
    btrvCallLockInit();
    ASSERT_NE(dictInit(), 0);
  }
  void TearDown() override {
    reset();
    btrvCloseAll();
    dictDone();
    btrvCallLockDone();
    btrvFileListDone();
    btrvStatusDone();
  }

  // The browser, the console and the file of the last make gone.
  void reset() {
    if (browser_) {
      browseFree(browser_);
      browser_ = nullptr;
    }
    if (backend_) {
      conClose();
      backend_ = nullptr;
    }
    if (file_) btrvClose(&file_);
  }

  std::string condemo() const { return kttest::testBinDir() + "/condemo"; }
  std::string folder() const { return dir_.file("d" + std::to_string(made_)); }
  std::string path() const { return folder() + "/demo.dbt"; }
  // Runs condemo with the words; its output.
  std::string run(const std::vector<std::string>& words, int want = 0) {
    std::vector<std::string> argv{condemo()};
    argv.insert(argv.end(), words.begin(), words.end());
    std::string out;
    EXPECT_EQ(kttest::runProgram(argv, &out), want) << out;
    return out;
  }

  // The demo file of n records, open on key.
  void make(int n, int32_t key = 0) {
    ++made_;
    run({"mkdemo", folder(), std::to_string(n)});
    dictSetDirs(folder().c_str());
    dictSetPath("demo");
    ASSERT_EQ(
        btrvOpen(&file_, path().c_str(), 0, 4096, 255, key, nullptr, nullptr, nullptr, nullptr), 0);
  }
  // The console, with a key script for the windows a test opens.
  void console(const std::string& keys = "") {
    std::deque<ConScriptItem> items;
    std::string bad;
    ASSERT_TRUE(conParseKeyScript(keys, items, bad)) << bad;
    auto backend = std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}, "", "",
                                                     std::move(items));
    backend_ = backend.get();
    conInstallBackend(std::move(backend));
    conOpen(-1);
  }
  // A prepared browser of the whole file, filled; state bits set before
  // the preparation.
  void browse(int n, int32_t key = 0, bool readOnly = true, uint8_t state = 0,
              const std::string& keys = "") {
    make(n, key);
    console(keys);
    openBrowser(readOnly, state);
  }
  // The browser of the open file, prepared and filled.
  void openBrowser(bool readOnly = true, uint8_t state = 0) {
    browser_ = browseCreate(kFrameDouble << 8, -1, -1, 0, 0, nullptr, 0, nullptr, nullptr, file_,
                            nullptr, 0, readOnly, "demo", 0);
    ASSERT_NE(browser_, nullptr);
    browser_->browse.state |= state;
    ASSERT_EQ(browsePrepare(browser_, 0), 0);
    ASSERT_EQ(browseFillRows(browser_), 0);
  }
  void key(int code) {
    browseNavKey(code, browser_);
    ASSERT_EQ(browseFillRows(browser_), 0);
  }

  // The KEY values of the rows, in order.
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (int i = 0; i < browser_->list.rowCount; ++i) {
      EXPECT_EQ(btrvGotoPos(file_, browser_->browse.positions[i]), 0);
      out.emplace_back(static_cast<const char*>(file_->data),
                       strnlen(static_cast<const char*>(file_->data), 5));
    }
    return out;
  }
  std::string first() { return keys().front(); }
  std::string last() { return keys().back(); }
  std::string current() { return keys()[browser_->list.current]; }
  std::string screen() const { return conDumpText(*backend_); }
  std::string line(int y) const {
    const std::string s = screen();
    std::size_t at = 0;
    for (int i = 0; i < y; ++i) at = s.find('\n', at) + 1;
    return s.substr(at, s.find('\n', at) - at);
  }

  kttest::TempDir dir_;
  int made_ = 0;
  kttest::ScopedEnv exeDir_{"KTEXEDIR", kttest::binDir().c_str()};
  BtrvFile* file_ = nullptr;
  BrowsePanel* browser_ = nullptr;
  HeadlessConsole* backend_ = nullptr;
};
