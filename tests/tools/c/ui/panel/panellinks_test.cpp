// Field links from positions, tab order and relinking.
#include "ui/panel/panellinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"

namespace {

// Kind and state default to a plain enabled input, so a row of a test table usually gives only the
// position.
struct Spot {
  int x, y;
  uint8_t kind = kFieldInput;
  uint32_t state = 0;
};

class Links : public testing::Test {
 protected:
  // The four 99s are the links each field starts with, so "99 99 99 99" in links() means that the
  // computation left the field alone. The state is set before panelFirstField runs, because the
  // disabled and no-keyboard cases depend on it being there.
  void build(const std::vector<Spot>& spots) {
    panel_ = panelNew(0, static_cast<int>(spots.size()), 0, 0, 0, 79, 24, 0, kNoField, 0);
    for (const Spot& s : spots) {
      PanelField* f =
          panelAddField(panel_, s.kind, 0, 0, nullptr, 5, s.x, s.y, 5, 1, 99, 99, 99, 99, 0);
      f->state = s.state;
    }
    first_ = panelFirstField(panel_->fields, panel_->fieldCount);
  }
  void TearDown() override { panelFree(panel_); }
  // "prev next up down" of every field, one per line.
  std::vector<std::string> links() const {
    std::vector<std::string> out;
    for (int i = 0; i < panel_->fieldCount; ++i) {
      const PanelField& f = panel_->fields[i];
      out.push_back(std::to_string(f.linkPrev) + " " + std::to_string(f.linkNext) + " " +
                    std::to_string(f.linkUp) + " " + std::to_string(f.linkDown));
    }
    return out;
  }
  Panel* panel_ = nullptr;
  // Starts at -2, since -1 is a real answer: the one for a panel with no linked field.
  int first_ = -2;
};

TEST_F(Links, AThreeByThreeGridWrapsInReadingOrderAndColumns) {
  std::vector<Spot> grid;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) grid.push_back({10 * i, 2 * j});
  // Fields are numbered row by row, so field 4 is the centre at (10, 2). Field 0 shows every wrap:
  // back to 8, up to 6 at the foot of its column.
  build(grid);
  EXPECT_EQ(first_, 0);
  EXPECT_EQ(links(),
            (std::vector<std::string>{"8 1 6 3", "0 2 7 4", "1 3 8 5", "2 4 0 6", "3 5 1 7",
                                      "4 6 2 8", "5 7 3 0", "6 8 4 1", "7 0 5 2"}));
}

TEST_F(Links, LinkTables) {
  struct Case {
    const char* what;
    std::vector<Spot> spots;
    int first;
    std::vector<std::string> links;
  };
  // In the rows case field 0 at x 5 goes down to field 3 at x 3, the nearest that is not beyond
  // it. Field 3 going up finds nothing at or left of 3 and takes the smallest x beyond, field 0 at
  // 5. In the ties case fields 1 and 2 share a cell: both lead to field 0, but field 0 leads only
  // to field 1.
  const Case cases[] = {
      {"one row: up and down at or left, else right",
       {{0, 0}, {10, 0}, {20, 0}},
       0,
       {"2 1 1 1", "0 2 0 0", "1 0 1 1"}},
      {"a disabled middle field keeps its links and is no target",
       {{0, 0}, {10, 0, kFieldInput, kStateDisabled}, {20, 0}},
       0,
       {"2 2 2 2", "99 99 99 99", "0 0 0 0"}},
      {"skipped and hidden fields take no part",
       {{0, 0, kFieldInput | kKindSkip}, {10, 0}, {20, 0, kFieldInput | kKindHidden}},
       1,
       {"99 99 99 99", "1 1 1 1", "99 99 99 99"}},
      {"ties keep the earlier field",
       {{0, 0}, {10, 2}, {10, 2}},
       0,
       {"1 1 1 1", "0 0 0 0", "0 0 0 0"}},
      {"rows: the nearest above, x not beyond, else the smallest beyond",
       {{5, 0}, {30, 0}, {20, 4}, {3, 4}},
       0,
       {"2 1 3 3", "0 3 2 2", "3 0 0 0", "1 2 0 0"}},
      {"0x20000000 is never the first field",
       {{0, 0, kFieldInput, kStateNoKeyboard}, {10, 0}},
       1,
       {"1 1 1 1", "0 0 0 0"}},
      {"no linked field", {{0, 0, kFieldInput | kKindSkip}}, -1, {"99 99 99 99"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build(c.spots);
    EXPECT_EQ(first_, c.first);
    EXPECT_EQ(links(), c.links);
    panelFree(panel_);
    // Cleared because TearDown frees panel_ again after the last case.
    panel_ = nullptr;
  }
}

TEST_F(Links, TabOrderFollowsTheArrayOrRefusesADuplicate) {
  build({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
  const std::vector<std::string> before = links();
  const int repeated[] = {0, 2, 2, 1};
  // Field 2 appears twice and field 3 not at all. The refusal must leave the links exactly as they
  // were, with no half-written order.
  EXPECT_EQ(panelSetTabOrder(panel_, repeated), -1);
  EXPECT_EQ(links(), before);
  const int outside[] = {0, 1, 2, 4};
  EXPECT_EQ(panelSetTabOrder(panel_, outside), -1);
  // The array lists field indexes in the order Tab visits them; its two ends become
  // firstSelectable and lastSelectable.
  const int order[] = {3, 1, 0, 2};
  EXPECT_EQ(panelSetTabOrder(panel_, order), 0);
  EXPECT_EQ(panel_->firstSelectable, 3);
  EXPECT_EQ(panel_->lastSelectable, 2);
  // prev/next: 3 -> 1 -> 0 -> 2 -> 3; up and down untouched.
  EXPECT_EQ(links(), (std::vector<std::string>{"1 2 1 1", "3 0 0 0", "0 3 1 1", "2 1 2 2"}));
}

TEST_F(Links, RelinkMovesAFieldNextToAnother) {
  build({{0, 0}, {10, 0}, {20, 0}, {30, 0}});  // ring 0 1 2 3
  panel_->firstSelectable = 0;
  panel_->lastSelectable = 3;
  EXPECT_EQ(panelRelinkField(panel_, 0, 2), 0);  // forwards: 1 2 0 3
  // Walks linkNext for fieldCount steps instead of until it comes back to the start, so a wrongly
  // closed ring cannot loop for ever.
  auto ring = [&] {
    std::string s;
    int at = panel_->firstSelectable;
    for (int i = 0; i < panel_->fieldCount; ++i, at = panel_->fields[at].linkNext)
      s += std::to_string(at);
    return s;
  };
  // Field 0 was the first, so moving it behind 2 must also pass firstSelectable on to its old
  // successor, 1.
  EXPECT_EQ(panel_->firstSelectable, 1);
  EXPECT_EQ(ring(), "1203");
  EXPECT_EQ(panel_->fields[3].linkPrev, 0);
  panel_->fields[1].linkNext = panel_->fields[1].linkPrev = 99;  // 1 cut off from the ring
  // With its own links at 99, field 1 cannot be relinked, yet panelMoveFieldOrder accepts the same
  // pair. A field cannot be moved next to itself either.
  EXPECT_EQ(panelRelinkField(panel_, 1, 3), -1);
  EXPECT_EQ(panelMoveFieldOrder(panel_, 1, 3), 0);
  EXPECT_EQ(panelRelinkField(panel_, 2, 2), -1);
}

}  // namespace

namespace {

// The links by their definition, every field compared with every other:
// the oracle of the computation, which looks only at neighbours.
struct Oracle {
  int prev, next, up, down;
};

// A strict order: of two fields in the same cell neither reads before the other.
bool readsBefore(const PanelField& a, const PanelField& b) {
  return a.y < b.y || (a.y == b.y && a.x < b.x);
}

// Finds the closest field on each side in reading order; last and firstAll are the wrap targets
// when a side is empty. The strict comparisons keep the lower index on a tie, as linked is
// ascending. It needs a second linked field, otherwise the wrap targets stay -1.
Oracle oracleLinks(const PanelField* fields, const std::vector<int>& linked, int self) {
  const PanelField& f = fields[self];
  int prev = -1, next = -1, last = -1, firstAll = -1;
  for (int c : linked) {
    if (c == self) continue;
    const PanelField& g = fields[c];
    if (readsBefore(g, f) && (prev < 0 || readsBefore(fields[prev], g))) prev = c;
    if (readsBefore(f, g) && (next < 0 || readsBefore(g, fields[next]))) next = c;
    if (last < 0 || readsBefore(fields[last], g)) last = c;
    if (firstAll < 0 || readsBefore(g, fields[firstAll])) firstAll = c;
  }
  return {prev >= 0 ? prev : last, next >= 0 ? next : firstAll,
          panelFieldBeside(fields, linked, self, false),
          panelFieldBeside(fields, linked, self, true)};
}

TEST(LinksOracle, RandomLayoutsWithSharedRowsAndCells) {
  unsigned seed = 12345;
  auto next = [&seed](unsigned n) {
    // A linear congruential generator; the result is taken from bit 16 upwards because the low
    // bits of such a generator repeat quickly.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 300; ++round) {
    // Between 2 and 31 fields fall on 6 columns by 5 rows, 30 cells, so shared rows and cells come
    // up often.
    const int count = 2 + static_cast<int>(next(30));
    Panel* panel = panelNew(0, count, 0, 0, 0, 79, 24, 0, kNoField, 0);
    for (int i = 0; i < count; ++i) {
      PanelField* f = panelAddField(panel, next(8) ? kFieldInput : kFieldInput | kKindSkip, 0, 0,
                                    nullptr, 5, static_cast<int>(next(6)) * 3,
                                    static_cast<int>(next(5)), 5, 1, 99, 99, 99, 99, 0);
      if (!next(10)) f->state |= kStateDisabled;
    }
    panelFirstField(panel->fields, count);
    std::vector<int> linked;
    for (int i = 0; i < count; ++i)
      if (panelFieldLinked(panel->fields[i])) linked.push_back(i);
    for (int self : linked) {
      // A lone linked field has no other to point to, and the oracle would answer -1 for it.
      if (linked.size() == 1) break;
      SCOPED_TRACE(testing::Message() << "round " << round << " field " << self);
      const Oracle o = oracleLinks(panel->fields, linked, self);
      const PanelField& f = panel->fields[self];
      EXPECT_EQ(f.linkPrev, o.prev);
      EXPECT_EQ(f.linkNext, o.next);
      EXPECT_EQ(f.linkUp, o.up);
      EXPECT_EQ(f.linkDown, o.down);
    }
    panelFree(panel);
  }
}

}  // namespace
