/*
 * Builds a list whose cell texts are made on demand and drives it with scripted keys. The
 * callbacks are plain functions, so makeList publishes the fixture in self_ for them, which allows
 * one list at a time. A test calls makeList, then prepare, then run.
 */
#include "scrollfixture.h"

#include <cctype>
#include <cstdio>

#include "core/fieldtype.h"
#include "ui/con/keycodes.h"
#include "ui/panel/panelnew.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollrun.h"

ScrollTest* ScrollTest::self_ = nullptr;

std::ostream& operator<<(std::ostream& os, const View& v) {
  return os << v.current << " " << v.top << " " << v.cursorRow;
}

View viewOf(const ScrollPanel* list) {
  return {list->list.current, list->list.top, list->list.cursorRow};
}

// Test names allow only letters, digits and underscores. Descriptions that differ only in
// punctuation would give the same name.
std::string caseName(const char* description) {
  std::string name;
  for (const char* p = description; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

void ScrollTest::TearDown() {
  if (list_) {
    // A column block is taken as the sign that the list was prepared and needs closing before it
    // is freed.
    if (list_->list.columnBlock) scrollClose(list_);
    scrollFree(list_);
  }
  self_ = nullptr;
  RunTest::TearDown();
}

int ScrollTest::fill(ScrollPanel* list) {
  ScrollTest* t = self_;
  ++t->calls_;
  const int i = list->list.current;
  // All rows share one buffer per column, so each call overwrites the row before. Row 3 gives
  // "row3", "c1-3", "c2-3"; texts_ replaces only the first column.
  for (std::size_t c = 0; c < t->buffers_.size(); ++c) {
    const auto given = t->texts_.find(i);
    const std::string text = c > 0 ? "c" + std::to_string(c) + "-" + std::to_string(i)
                             : given != t->texts_.end() ? given->second
                                                        : "row" + std::to_string(i);
    std::snprintf(t->buffers_[c].data(), t->buffers_[c].size(), "%s", text.c_str());
  }
  return 0;
}

int ScrollTest::rowProc(Panel*, int code) {
  ScrollTest* t = self_;
  t->log_.push_back(code);
  const auto answer = t->answers_.find(code);
  // The table comes first, so an entry for Esc replaces the answer -27.
  if (answer != t->answers_.end()) return answer->second;
  return code == kKeyEsc ? -kKeyEsc : code;
}

ScrollPanel* ScrollTest::makeList(int count, int rows, uint32_t style,
                                  const std::vector<Column>& columns, int rowY, int rowWidth) {
  self_ = this;
  int width = 0;
  for (const Column& c : columns) width += c.width + 1;
  if (rowWidth == 0) rowWidth = width;
  list_ = scrollNew(kFrameSingle << 8, static_cast<int>(columns.size()), 0, 10, 2,
                    10 + rowWidth + 1, 2 + rowY + rows, nullptr, 0, 0, 0, nullptr, nullptr, rows, 1,
                    rowY, rowWidth, 1, fill, nullptr, count);
  list_->list.rowProc = rowProc;
  list_->panel.style |= style;
  // The fields point into these buffers, so they must not be resized while the list lives.
  buffers_.assign(columns.size(), std::vector<char>(32));
  int x = 0;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    PanelField* f = panelAddField(&list_->panel, kFieldItem, 0, FT_STRING, buffers_[c].data(),
                                  static_cast<int32_t>(buffers_[c].size()), x, 0, columns[c].width,
                                  1, kNoField, kNoField, kNoField, kNoField, 0);
    f->hint = columns[c].title;
    x += columns[c].width + 1;
  }
  return list_;
}

void ScrollTest::prepare(int top, int cur) {
  // A failed assertion leaves only this function; the test itself goes on.
  ASSERT_EQ(scrollPrepare(list_, 1), 0);
  ScrollExt& s = list_->list;
  s.top = top;
  s.current = cur;
  // cur must lie among the visible rows from top on: top 3 and cur 5 give cursor row 2.
  s.cursorRow = cur - top;
  scrollDrawRows(list_);
}

int ScrollTest::run(std::initializer_list<int> script) {
  // Keys that a test pushed earlier are read before the script.
  for (int key : script) keyPush(key);
  keyPush(kKeyEsc);
  return scrollLoop(list_);
}
