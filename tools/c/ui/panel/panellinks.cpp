/*
 * Computes how the focus moves between fields and edits that order. panelFirstField filters the
 * fields with panelFieldLinked, sorts them into a ReadingOrder and writes four link indexes into
 * each one. panelRelinkField and panelSetTabOrder later change the previous and next links alone,
 * leaving the up and down links as they were. Links are field indexes, not pointers, so they must
 * be computed anew when fields are added or reordered.
 */
#include "ui/panel/panellinks.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool before(const PanelField& a, const PanelField& b) {
  return a.y < b.y || (a.y == b.y && a.x < b.x);
}

// Of the candidates in one row, the better for a field at x.
bool betterInRow(const PanelField& c, const PanelField& best, int x) {
  // A field at or left of x beats one to the right; on the same side the closer wins. For x 10,
  // candidates at 4, 8 and 11 give 8. Equal x answers false, which keeps the earlier candidate.
  const bool cAt = c.x <= x, bestAt = best.x <= x;
  if (cAt != bestAt) return cAt;
  return cAt ? c.x > best.x : c.x < best.x;
}

}  // namespace

int panelFieldBeside(const PanelField* fields, const std::vector<int>& linked, int self,
                     bool down) {
  const PanelField& f = fields[self];
  // Row preference: the nearest row on the searched side, then the farthest
  // on the other side (wrapping), then the own row.
  auto rank = [&](int y) -> long {
    if (y == f.y) return 3L << 32;
    const bool ahead = down ? y > f.y : y < f.y;
    if (ahead) return std::abs(y - f.y);
    // On the far side a greater distance gives a smaller rank, which makes the search wrap. From
    // row 5 searching down, row 0 adds 65531 and row 3 adds 65534, so row 0 wins.
    return (1L << 32) + (65536 - std::abs(y - f.y));
  };
  int best = -1;
  for (int c : linked) {
    if (c == self) continue;
    if (best < 0) {
      best = c;
      continue;
    }
    const long rc = rank(fields[c].y), rb = rank(fields[best].y);
    if (rc < rb || (rc == rb && betterInRow(fields[c], fields[best], f.x))) best = c;
  }
  return best;
}

bool panelFieldLinked(const PanelField& field) {
  return !(field.kind & (kKindSkip | kKindHidden)) && !(field.state & kStateDisabled);
}

namespace {

// The linked fields in reading order (ties in field order) and their rows,
// so that each link is found among its neighbours rather than among all
// fields.
struct ReadingOrder {
  // Fields at (y, x) (1,0), (1,0), (1,5), (3,2) give rowStart 0, 3, 4, rowOf 0, 0, 0, 1 and
  // groupOf 0, 0, 2, 3.
  std::vector<int> order;
  std::vector<std::size_t> rowStart;  // positions in order where a row starts, then the end
  std::vector<std::size_t> rowOf;     // per position, its row
  std::vector<std::size_t> groupOf;   // per position, the first position of its (y, x)

  ReadingOrder(const PanelField* fields, std::vector<int> linked) : order(std::move(linked)) {
    // Stability keeps fields at the same place in index order, so the first position of a group is
    // its lowest index.
    std::stable_sort(order.begin(), order.end(),
                     [fields](int a, int b) { return before(fields[a], fields[b]); });
    rowOf.resize(order.size());
    groupOf.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      const PanelField& f = fields[order[i]];
      const bool newRow = i == 0 || fields[order[i - 1]].y != f.y;
      if (newRow) rowStart.push_back(i);
      rowOf[i] = rowStart.size() - 1;
      groupOf[i] = newRow || fields[order[i - 1]].x != f.x ? i : groupOf[i - 1];
    }
    // The closing entry lets inRow use rowStart[row + 1] for the last row too.
    rowStart.push_back(order.size());
  }

  // The best field for x in one row, self left out; -1 when none.
  int inRow(const PanelField* fields, std::size_t row, int self) const {
    int best = -1;
    for (std::size_t i = rowStart[row]; i < rowStart[row + 1]; ++i) {
      const int c = order[i];
      if (c != self && (best < 0 || betterInRow(fields[c], fields[best], fields[self].x))) best = c;
    }
    return best;
  }

  // Rows ahead first, then the farthest row on the other side, then the own.
  int vertical(const PanelField* fields, std::size_t pos, bool down) const {
    // Rows without a linked field are not recorded, so the neighbouring entry is already the
    // nearest usable row. With three rows, down from row 2 wraps to row 0.
    const std::size_t rows = rowStart.size() - 1, row = rowOf[pos];
    const int self = order[pos];
    if (rows > 1) {
      const std::size_t target =
          down ? (row + 1 < rows ? row + 1 : 0) : (row > 0 ? row - 1 : rows - 1);
      return inRow(fields, target, self);
    }
    return inRow(fields, row, self);
  }

  // The first field of the group just before / after pos's, wrapping to
  // the last / first group without pos's own field.
  int previous(std::size_t pos) const {
    // Needs at least two fields in the order. Fields at the same place share one predecessor, the
    // first field of the group before. From the first group it wraps to the last group's first
    // field, or to the second one there when that first field is pos's own.
    const std::size_t group = groupOf[pos];
    if (group > 0) return order[groupOf[group - 1]];
    const std::size_t lastGroup = groupOf[order.size() - 1];
    if (order[lastGroup] != order[pos]) return order[lastGroup];
    if (lastGroup + 1 < order.size()) return order[lastGroup + 1];
    return order[groupOf[lastGroup - 1]];
  }
  int next(std::size_t pos) const {
    // Steps over the whole group, so fields lying on one spot do not lead to each other unless the
    // wrap finds no other group.
    std::size_t after = groupOf[pos];
    while (after < order.size() && groupOf[after] == groupOf[pos]) ++after;
    if (after < order.size()) return order[after];
    return order[0] != order[pos] ? order[0] : order[1];
  }
};

}  // namespace

int panelFirstField(PanelField* fields, int count) {
  std::vector<int> linked;
  for (int i = 0; i < count; ++i)
    if (panelFieldLinked(fields[i])) linked.push_back(i);
  int first = -1;
  // The returned field must also accept the keyboard, but fields that do not are still linked
  // below.
  for (int i : linked)
    if (!(fields[i].state & kStateNoKeyboard) && (first < 0 || before(fields[i], fields[first])))
      first = i;
  // A lone field is handled here because previous and next rely on a second one to fall back to.
  // With no linked field at all, the loop below does nothing.
  if (linked.size() == 1) {
    PanelField& f = fields[linked[0]];
    f.linkPrev = f.linkNext = f.linkUp = f.linkDown = static_cast<int16_t>(linked[0]);
    return first;
  }
  const ReadingOrder reading(fields, std::move(linked));
  for (std::size_t pos = 0; pos < reading.order.size(); ++pos) {
    PanelField& f = fields[reading.order[pos]];
    f.linkPrev = static_cast<int16_t>(reading.previous(pos));
    f.linkNext = static_cast<int16_t>(reading.next(pos));
    f.linkUp = static_cast<int16_t>(reading.vertical(fields, pos, false));
    f.linkDown = static_cast<int16_t>(reading.vertical(fields, pos, true));
  }
  return first;
}

// Both fields must already lie on one chain of links. In a closed ring the walk along next always
// reaches b, so a lands behind b; the walk along previous matters where the next chain is broken.
int panelRelinkField(Panel* panel, int a, int b) {
  const int n = panel->fieldCount;
  if (a < 0 || a >= n || b < 0 || b >= n || a == b) return -1;
  PanelField* f = panel->fields;
  auto valid = [n](int i) { return i >= 0 && i < n; };
  int forwards = -1;
  for (int dir = 0; dir < 2 && forwards < 0; ++dir) {
    int at = a;
    // At most n steps, so a ring that does not contain b still ends the walk.
    for (int step = 0; step < n && valid(at); ++step) {
      at = dir == 0 ? f[at].linkNext : f[at].linkPrev;
      if (at == b) {
        forwards = dir == 0 ? 1 : 0;
        break;
      }
    }
  }
  if (forwards < 0) return -1;
  const int prevA = f[a].linkPrev, nextA = f[a].linkNext;
  if (panel->firstSelectable == a) {
    panel->firstSelectable = static_cast<uint8_t>(nextA);
  } else if (panel->firstSelectable == b) {
    panel->firstSelectable = static_cast<uint8_t>(a);
  }
  if (panel->lastSelectable == a) {
    panel->lastSelectable = static_cast<uint8_t>(prevA);
  } else if (panel->lastSelectable == b) {
    panel->lastSelectable = static_cast<uint8_t>(a);
  }
  // Unlinking a comes before b's neighbour is read below: when a directly follows b, b's next link
  // must already skip a, or a would be linked to itself.
  if (valid(prevA)) f[prevA].linkNext = static_cast<int16_t>(nextA);
  if (valid(nextA)) f[nextA].linkPrev = static_cast<int16_t>(prevA);
  if (forwards) {
    // In the ring 0, 1, 2, 3 with a 1 and b 2, after is 3 and the ring becomes 0, 2, 1, 3.
    const int after = f[b].linkNext;
    f[a].linkPrev = static_cast<int16_t>(b);
    f[a].linkNext = static_cast<int16_t>(after);
    f[b].linkNext = static_cast<int16_t>(a);
    if (valid(after)) f[after].linkPrev = static_cast<int16_t>(a);
  } else {
    const int ahead = f[b].linkPrev;
    f[a].linkNext = static_cast<int16_t>(b);
    f[a].linkPrev = static_cast<int16_t>(ahead);
    f[b].linkPrev = static_cast<int16_t>(a);
    if (valid(ahead)) f[ahead].linkNext = static_cast<int16_t>(a);
  }
  return 0;
}

int panelMoveFieldOrder(Panel* panel, int a, int b) {
  panelRelinkField(panel, a, b);
  return 0;
}

// The order array must hold fieldCount entries. Skipped, hidden and disabled fields enter the ring
// as well.
int panelSetTabOrder(Panel* panel, const int* order) {
  const int n = panel->fieldCount;
  if (n < 2) return -1;
  std::vector<bool> seen(n, false);
  // The whole order is checked before the first link is written, so a refused order leaves the
  // panel untouched.
  for (int i = 0; i < n; ++i) {
    if (order[i] < 0 || order[i] >= n || seen[order[i]]) return -1;
    seen[order[i]] = true;
  }
  for (int i = 0; i < n; ++i) {
    PanelField& f = panel->fields[order[i]];
    // Adding n before the modulo keeps the index from going negative: with n 4, position 0 gets
    // position 3 as its predecessor.
    f.linkPrev = static_cast<int16_t>(order[(i + n - 1) % n]);
    f.linkNext = static_cast<int16_t>(order[(i + 1) % n]);
  }
  panel->firstSelectable = static_cast<uint8_t>(order[0]);
  panel->lastSelectable = static_cast<uint8_t>(order[n - 1]);
  if (panel->currentField && (panel->currentField->color & 0xFF) == 255)
    panel->currentField = &panel->fields[order[0]];
  return 0;
}

// Answers count when no field qualifies, so the result must be checked before it is used as an
// index.
int panelFirstActiveField(const PanelField* fields, int count) {
  int i = 0;
  while (i < count && !panelFieldLinked(fields[i])) ++i;
  return i;
}

// The links are not recomputed here; a field hidden after linking can still be the target of its
// neighbours. Null for an index outside the fields.
PanelField* panelFieldShow(Panel* panel, int index, bool show) {
  if (index < 0 || index >= panel->fieldCount) return nullptr;
  PanelField& f = panel->fields[index];
  if (show) {
    f.kind &= static_cast<uint8_t>(~kKindHidden);
  } else {
    f.kind |= kKindHidden;
  }
  return &f;
}

void panelSetStyle20(Panel* panel) { panel->style |= 0x20; }
