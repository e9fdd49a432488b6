#include "ui/panel/panellinks.h"

#include <vector>

namespace {

bool before(const PanelField& a, const PanelField& b) {
  return a.y < b.y || (a.y == b.y && a.x < b.x);
}

// Of the candidates in one row, the better for a field at x.
bool betterInRow(const PanelField& c, const PanelField& best, int x) {
  const bool cAt = c.x <= x, bestAt = best.x <= x;
  if (cAt != bestAt) return cAt;
  return cAt ? c.x > best.x : c.x < best.x;
}

// The vertical link of f: down searches the rows below first.
int vertical(const PanelField* fields, const std::vector<int>& linked, int self, bool down) {
  const PanelField& f = fields[self];
  // Row preference: the nearest row on the searched side, then the farthest
  // on the other side (wrapping), then the own row.
  auto rank = [&](int y) -> long {
    if (y == f.y) return 3L << 32;
    const bool ahead = down ? y > f.y : y < f.y;
    if (ahead) return std::abs(y - f.y);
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

}  // namespace

bool panelFieldLinked(const PanelField& field) {
  return !(field.kind & (kKindSkip | kKindHidden)) && !(field.state & kStateDisabled);
}

int panelFirstField(PanelField* fields, int count) {
  std::vector<int> linked;
  for (int i = 0; i < count; ++i)
    if (panelFieldLinked(fields[i])) linked.push_back(i);
  int first = -1;
  for (int i : linked)
    if (!(fields[i].state & kStateNoKeyboard) && (first < 0 || before(fields[i], fields[first])))
      first = i;
  for (int self : linked) {
    PanelField& f = fields[self];
    if (linked.size() == 1) {
      f.linkPrev = f.linkNext = f.linkUp = f.linkDown = static_cast<int16_t>(self);
      continue;
    }
    int prev = -1, next = -1, last = -1, firstAll = -1;
    for (int c : linked) {
      if (c == self) continue;
      const PanelField& g = fields[c];
      if (before(g, f) && (prev < 0 || before(fields[prev], g))) prev = c;
      if (before(f, g) && (next < 0 || before(g, fields[next]))) next = c;
      if (last < 0 || before(fields[last], g)) last = c;
      if (firstAll < 0 || before(g, fields[firstAll])) firstAll = c;
    }
    f.linkPrev = static_cast<int16_t>(prev >= 0 ? prev : last);
    f.linkNext = static_cast<int16_t>(next >= 0 ? next : firstAll);
    f.linkUp = static_cast<int16_t>(vertical(fields, linked, self, false));
    f.linkDown = static_cast<int16_t>(vertical(fields, linked, self, true));
  }
  return first;
}

int panelRelinkField(Panel* panel, int a, int b) {
  const int n = panel->fieldCount;
  if (a < 0 || a >= n || b < 0 || b >= n || a == b) return -1;
  PanelField* f = panel->fields;
  auto valid = [n](int i) { return i >= 0 && i < n; };
  int forwards = -1;
  for (int dir = 0; dir < 2 && forwards < 0; ++dir) {
    int at = a;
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
  if (valid(prevA)) f[prevA].linkNext = static_cast<int16_t>(nextA);
  if (valid(nextA)) f[nextA].linkPrev = static_cast<int16_t>(prevA);
  if (forwards) {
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

int panelSetTabOrder(Panel* panel, const int* order) {
  const int n = panel->fieldCount;
  if (n < 2) return -1;
  std::vector<bool> seen(n, false);
  for (int i = 0; i < n; ++i) {
    if (order[i] < 0 || order[i] >= n || seen[order[i]]) return -1;
    seen[order[i]] = true;
  }
  for (int i = 0; i < n; ++i) {
    PanelField& f = panel->fields[order[i]];
    f.linkPrev = static_cast<int16_t>(order[(i + n - 1) % n]);
    f.linkNext = static_cast<int16_t>(order[(i + 1) % n]);
  }
  panel->firstSelectable = static_cast<uint8_t>(order[0]);
  panel->lastSelectable = static_cast<uint8_t>(order[n - 1]);
  if (panel->currentField && (panel->currentField->color & 0xFF) == 255)
    panel->currentField = &panel->fields[order[0]];
  return 0;
}

int panelFirstActiveField(const PanelField* fields, int count) {
  int i = 0;
  while (i < count && !panelFieldLinked(fields[i])) ++i;
  return i;
}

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
