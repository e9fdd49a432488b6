// The front end's notifications seen in-process on a headless console: the
// status texts each code leaves on the bottom row, the progress line of a
// long operation, and a frame panel's resize reaching its current pane.
#include <gtest/gtest.h>

#include <string>

#include "con/conopen.h"
#include "con/conoutput.h"
#include "con/constate.h"
#include "edit/doc/docedit.h"
#include "edit/front/edfront.h"
#include "edit/win/editwin.h"
#include "kttest.h"
#include "money/cp866lit.h"
#include "ui/panel/panelmut.h"

namespace {

class FrontNotify : public testing::Test {
 protected:
  void SetUp() override {
    conOpen(-1);
    path_ = dir_.file("f");
    kttest::writeFile(path_, "abc\r\n");
    frame_.panel = edfNewPanel(5 | 2 << 8, 0, 1, 79, 23, 0);
    ASSERT_EQ(edfInitStatus(&frame_, "", 21, 1), 0);
    w_ = edwCreate(1, 2, 78, 21, path_.c_str(), kEdwCreateEditable);
    ASSERT_NE(w_, nullptr);
    w_->owner = &frame_;
    edwSetNotify(w_, edfNotify);
    frame_.first = frame_.current = w_;
  }
  void TearDown() override {
    if (w_) edwFree(w_);
    edfDoneStatus(&frame_);
    docScrapFree();
    conClose();
  }
  // The bottom row's text (OEM), trailing blanks dropped.
  std::string bottom() const {
    std::string row;
    for (int x = 0; x < conState().cols; ++x) {
      ConCell cell{};
      conReadRun(x, conState().rows - 1, 1, &cell);
      row += static_cast<char>(cell.ch);
    }
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  kttest::ScopedEnv console_{"KTCON", "headless:80x25"};
  kttest::ScopedEnv keys_{"KTCON_KEYS", nullptr};
  kttest::TempDir dir_;
  std::string path_;
  EditorFrame frame_{};
  EditWindow* w_ = nullptr;
};

TEST_F(FrontNotify, StatusTextsOfTheCodes) {
  struct Case {
    int code;
    std::string text;
  };
  const Case cases[] = {
      {12, cp866Lit("Изменений не было").data()},
      {19, cp866Lit("Строка удалена в карман").data()},
      {20, cp866Lit("Блок удален в карман").data()},
      {21, cp866Lit("Строка скопирована в карман").data()},
      {22, cp866Lit("Блок скопирован в карман").data()},
      {23, cp866Lit("Блок удален").data()},
      {24, cp866Lit("Блок вставлен из кармана").data()},
      {28, cp866Lit("Изменение отменено").data()},
      {34, cp866Lit("Новый файл").data()},
      {35, cp866Lit("Печать прервана").data()},
      {36, cp866Lit("Печать закончена").data()},
      {37, cp866Lit("Печатаю ...").data()},
      {39, cp866Lit("Невозможно открыть файл на запись").data()},
      {41, cp866Lit("Нечего отменять").data()},
      {46, cp866Lit("Файл записан").data()},
      {47, cp866Lit("Ошибка записи файла ").data() + path_},
      {56, cp866Lit("Превышен размер данных для помещения в буфер обмена!").data()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(edfNotify(w_, c.code, nullptr), 0);
    EXPECT_EQ(bottom(), c.text);
    // The next notification keeps it until a key comes.
    EXPECT_EQ(edfNotify(w_, kEdwNotePos, nullptr), 0);
    EXPECT_EQ(bottom(), c.text);
    EXPECT_EQ(edfStep(w_, 0), 0);  // no key: nothing changes
    EXPECT_EQ(bottom(), c.text);
  }
  // 27 with its count; codes the front end does not know answer -1.
  const int replaced = 4;
  EXPECT_EQ(edfNotify(w_, 27, &replaced), 0);
  EXPECT_EQ(bottom(), cp866Lit("Выполнено 4 замен").data());
  EXPECT_EQ(edfNotify(w_, 14, nullptr), -1);
  EXPECT_EQ(edfNotify(w_, 99, nullptr), -1);
}

// 250 ticks after a start show the line at the 100th and the 200th.
TEST_F(FrontNotify, ProgressShowsEveryHundredthTick) {
  const std::string processing = cp866Lit("Обрабатывается строка ").data();
  EXPECT_EQ(edfNotify(w_, 0, nullptr), 0);
  EXPECT_EQ(bottom(), processing + "1");
  int shown = 0;
  std::string last = bottom();
  for (int32_t line = 1; line <= 250; ++line) {
    EXPECT_EQ(edfNotify(w_, 1, &line), 0);
    if (bottom() != last) {
      ++shown;
      last = bottom();
      EXPECT_EQ(last, processing + std::to_string(line));
    }
  }
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(last, processing + "200");
  EXPECT_EQ(edfNotify(w_, 2, nullptr), 0);
}

// The frame panel's resize goes to the frame's current pane, the second
// one when it is current.
TEST_F(FrontNotify, PanelResizeReachesTheCurrentPane) {
  EditWindow* second = edwCreateOnDoc(1, 2, 78, 21, w_->document, kEdwCreateEditable);
  ASSERT_NE(second, nullptr);
  second->owner = &frame_;
  frame_.second = frame_.current = second;
  EXPECT_EQ(panelWindowResize(frame_.panel, 30, 10, 0), 0);
  EXPECT_EQ(second->width, 30);
  EXPECT_EQ(second->height, 10);
  EXPECT_EQ(w_->width, 78);
  frame_.current = w_;
  EXPECT_EQ(panelWindowResize(frame_.panel, 40, 12, 0), 0);
  EXPECT_EQ(w_->width, 40);
  frame_.second = nullptr;
  edwFree(second);
}

}  // namespace
