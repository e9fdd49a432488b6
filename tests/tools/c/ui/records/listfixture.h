// A record list of "rec<i>" records on an 80 x 25 headless console whose
// keys come from a key script (so Shift and the other modifiers are real),
// with the screen taken at every wait for a key, and a row procedure in
// front of the list's own that logs the codes and can refuse leaving or
// marking.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/conheadless.h"
#include "console/conkeyscript.h"
#include "core/fieldtype.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/msg/msghandler.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/records/arrayprocs.h"
#include "ui/records/arrayrun.h"
#include "ui/records/arraytexts.h"
#include "ui/records/scrollarray.h"

struct ListRec {
  char text[21];
};

class ListTest : public testing::Test {
 protected:
  static constexpr int kTop = 2;  // screen line of the first row without a header

  void TearDown() override {
    if (list_) {
      panelFree(list_->array.editPanel);
      panelFree(list_->array.newPanel);
      scrollArrayFree(list_);
      list_ = nullptr;
    }
    if (backend_) {
      msgHandlerRemove(onWait, kMsgKeyWait);
      msgHandlerDone();
      conClose();
      backend_ = nullptr;
    }
    codes_.clear();
    screens().clear();
    fixture() = nullptr;
  }

  void open(const std::string& script) {
    std::deque<ConScriptItem> items;
    std::string bad;
    ASSERT_TRUE(conParseKeyScript(script, items, bad)) << bad;
    auto backend = std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}, "", "",
                                                     std::move(items));
    backend_ = backend.get();
    conInstallBackend(std::move(backend));
    conOpen(-1);
    msgHandlerInit();
    msgHandlerAdd(onWait, kMsgKeyWait);
    fixture() = this;
  }

  // n records in a table of n + room, 10 rows visible in a framed panel.
  void makeList(int n, int room = 10) {
    recs_.assign(static_cast<std::size_t>(n + room), ListRec{});
    for (int i = 0; i < n; ++i) std::snprintf(recs_[i].text, sizeof recs_[i].text, "rec%d", i);
    list_ = scrollArrayNew(0x0200, 1, 0, 10, 1, 34, 12, nullptr, 10, 1, 1, 22, 1, sizeof(ListRec),
                           n + room);
    panelAddField(&list_->scroll.panel, kFieldItem, 0, FT_STRING, recs_[0].text,
                  sizeof recs_[0].text, 1, 0, 20, 1, kNoField, kNoField, kNoField, kNoField, 0);
    list_->scroll.list.rowProc = logProc;
    fixture() = this;
    int32_t count = n;
    ASSERT_EQ(scrollArrayLoad(list_, recs_.data(), &count), 0);
  }
  Panel* recordPanel() {
    Panel* p = panelNew(0x0100, 1, 0, 30, 8, 54, 10, 0, kNoField, 0);
    panelAddField(p, kFieldInput, 0, FT_STRING, recs_[0].text, sizeof recs_[0].text, 1, 1, 20, 1,
                  kNoField, kNoField, kNoField, kNoField, 0);
    return p;
  }
  // A column header over rows filling the screen's height, which gives
  // room for the count caption of a mark set.
  void withHeader() {
    list_->scroll.panel.style |= kStyleListHeader | kStyleListFullHeight;
    list_->scroll.list.rowY = 3;
  }
  void withEditPanel() { list_->array.editPanel = recordPanel(); }
  void withNewPanel() { list_->array.newPanel = recordPanel(); }

  std::string text(int row) const {
    const char* t = scrollArrayRows(list_)[row];
    return std::string(t, strnlen(t, sizeof(ListRec)));
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> all;
    for (int i = 0; i < list_->scroll.list.rowCount; ++i) all.push_back(text(i));
    return all;
  }
  // A line of the screen as it was at the last wait for a key.
  std::string lastScreenLine(int y) const {
    if (screens().empty()) return {};
    const std::string& s = screens().back();
    std::size_t at = 0;
    for (int i = 0; i < y && at != std::string::npos; ++i) at = s.find('\n', at) + 1;
    return s.substr(at, s.find('\n', at) - at);
  }
  bool sawScreenWith(const std::string& utf8) const {
    for (const std::string& s : screens())
      if (s.find(utf8) != std::string::npos) return true;
    return false;
  }
  int count(int code) const {
    int n = 0;
    for (int c : codes_) n += c == code;
    return n;
  }
  ScrollExt& view() { return list_->scroll.list; }

  // Answers of the logging row procedure.
  int refuseLeaves_ = 0;  // leaves refused before one is allowed
  int refuseMarkRow_ = -1;
  const char* textOn318_ = nullptr;

  HeadlessConsole* backend_ = nullptr;
  ScrollArray* list_ = nullptr;
  std::vector<ListRec> recs_;
  std::vector<int> codes_;

 private:
  static ListTest*& fixture() {
    static ListTest* current = nullptr;
    return current;
  }
  static std::vector<std::string>& screens() {
    static std::vector<std::string> taken;
    return taken;
  }
  static int32_t onWait(MsgRecord*) {
    if (fixture()) screens().push_back(conDumpText(*fixture()->backend_));
    return -1;
  }
  static int logProc(Panel* rowPanel, int code) {
    ListTest* t = fixture();
    t->codes_.push_back(code);
    if (code == 530 && t->refuseLeaves_ > 0) {
      --t->refuseLeaves_;
      return 0;
    }
    if (code == 526 && t->list_->scroll.list.current == t->refuseMarkRow_) return 0;
    if (code == kKeySearchColumn && t->textOn318_) scrollArraySetNextText(t->textOn318_);
    return scrollArrayRowProc(rowPanel, code);
  }
};
