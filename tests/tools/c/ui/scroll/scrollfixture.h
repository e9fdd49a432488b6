// A scroll panel over synthetic rows on the headless screen: row i holds
// "row<i>" in its first column unless a text is given for it, and every
// call of the row callback is counted.  The row procedure logs what it
// gets and answers by a table (unlisted codes answer themselves).
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "../run/runfixture.h"
#include "ui/scroll/scrollpanel.h"

// Where a list's cursor is.
struct View {
  int current, top, cursorRow;
  bool operator==(const View&) const = default;
};
std::ostream& operator<<(std::ostream& os, const View& v);
View viewOf(const ScrollPanel* list);

// A test name made of a case's description.
std::string caseName(const char* description);

struct Column {
  int width;
  const char* title;
};

class ScrollTest : public RunTest {
 protected:
  void TearDown() override;

  // A framed list at (10, 2) with the given visible rows and columns
  // (FT_STRING items); style bits added to the panel's style.
  ScrollPanel* makeList(int count, int rows, uint32_t style = 0,
                        const std::vector<Column>& columns = {{20, nullptr}}, int rowY = 1,
                        int rowWidth = 0);
  // scrollPrepare (list, 1), then the view set to top and cur.
  void prepare(int top = 0, int cur = 0);
  // The rows and the view after the loop ran on the key script (an Esc is
  // added at its end).
  int run(std::initializer_list<int> script);

  static int fill(ScrollPanel* list);
  static int rowProc(Panel* rowPanel, int code);

  ScrollPanel* list_ = nullptr;
  std::map<int, std::string> texts_;
  std::vector<std::vector<char>> buffers_;
  long calls_ = 0;
  std::vector<int> log_;
  std::map<int, int> answers_;
  static ScrollTest* self_;
};
