/*
 * Reads a table head drawn with box characters in a panel's labels and builds rows of cells from
 * it. hdrFromLabels runs the steps in a fixed order: the texts are laid into a character grid,
 * blank borders are filled in, boxes are collected from the text lines and checked for crossing,
 * and the sorted boxes become header rows with numbered leaves. Collecting relies on completed
 * borders, and the grouping into rows relies on the sort. A refused drawing leaves the model
 * without rows, except when only the leaf count is wrong.
 */
#include "ui/data/browse/hdrmodel.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "ui/panel/panelbits.h"

namespace {

constexpr unsigned char kTopLeft = 218, kTopRight = 191, kBottomLeft = 192, kBottomRight = 217;
constexpr unsigned char kTeeRight = 195, kTeeLeft = 180, kTeeDown = 194, kTeeUp = 193;
constexpr unsigned char kCross = 197, kHorizontal = 196, kVertical = 179;
constexpr int kTenths = 10;

using Grid = std::vector<std::string>;

bool boxChar(unsigned char c) {
  switch (c) {
    case kTopLeft:
    case kTopRight:
    case kBottomLeft:
    case kBottomRight:
    case kTeeRight:
    case kTeeLeft:
    case kTeeDown:
    case kTeeUp:
    case kCross:
    case kHorizontal:
    case kVertical:
      return true;
    default:
      return false;
  }
}

// A character that closes a cell above or below: every box character but │.
bool horizontalChar(unsigned char c) { return boxChar(c) && c != kVertical; }

// Unsigned, because the box codes lie above 127 and a signed char would not compare equal to them.
unsigned char at(const Grid& g, int y, int x) {
  return static_cast<unsigned char>(g[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
}

// Blanks and │ alone are not enough: such a line is an empty text line inside the boxes.
bool boxLine(const std::string& line) {
  bool horizontal = false;
  for (const char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != ' ' && !boxChar(c)) return false;
    horizontal |= c == kHorizontal;
  }
  return horizontal;
}

// The labels' texts at their places; false when no label has a text.
bool labelGrid(const Panel* panel, Grid* grid) {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool any = false;
  for (int i = 0; i < panel->labelCount; ++i) {
    const PanelLabel& l = panel->labels[i];
    if (l.marker == kLabelBoxMarker || !l.text || !*l.text) continue;
    const int end = l.x + static_cast<int>(std::strlen(l.text));
    if (!any) {
      // The first text sets the limits, so the initial zeros do not stretch the grid. A text of 10
      // characters at x 5 gives 5 to 15, the end not included.
      left = l.x, right = end, top = bottom = l.y;
      any = true;
    }
    left = std::min<int>(left, l.x), right = std::max(right, end);
    top = std::min<int>(top, l.y), bottom = std::max<int>(bottom, l.y);
  }
  if (!any) return false;
  grid->assign(static_cast<std::size_t>(bottom - top + 1),
               std::string(static_cast<std::size_t>(right - left), ' '));
  for (int i = 0; i < panel->labelCount; ++i) {
    const PanelLabel& l = panel->labels[i];
    // Must skip the same labels as the first pass, or a text could lie outside the measured grid.
    if (l.marker == kLabelBoxMarker || !l.text || !*l.text) continue;
    (*grid)[static_cast<std::size_t>(l.y - top)].replace(static_cast<std::size_t>(l.x - left),
                                                         std::strlen(l.text), l.text);
  }
  return true;
}

// Blank border places get the character the lines around them ask for.
void completeBorders(Grid* grid) {
  Grid& g = *grid;
  const int last = static_cast<int>(g.size()) - 1;
  const int w = static_cast<int>(g[0].size());
  auto set = [&](int y, int x, unsigned char c) {
    if (at(g, y, x) == ' ') g[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = char(c);
  };
  set(0, 0, kTopLeft);
  set(0, w - 1, kTopRight);
  set(last, 0, kBottomLeft);
  set(last, w - 1, kBottomRight);
  for (int y = 1; y < last; ++y) {
    set(y, 0, w > 1 && at(g, y, 1) == kHorizontal ? kTeeRight : kVertical);
    set(y, w - 1, w > 1 && at(g, y, w - 2) == kHorizontal ? kTeeLeft : kVertical);
  }
}

// The nearest line from y on, stepping by step, whose character at x
// closes a cell; -1 when none does.
int closingLine(const Grid& g, int y, int x, int step) {
  for (; y >= 0 && y < static_cast<int>(g.size()); y += step)
    if (horizontalChar(at(g, y, x))) return y;
  return -1;
}

struct Box {
  int left, right, top, bottom;  // the border columns and lines
  std::string text;
};

void appendText(std::string* text, std::string piece) {
  const auto first = piece.find_first_not_of(' ');
  // A blank piece adds neither text nor a separating blank.
  if (first == std::string::npos) return;
  piece = piece.substr(first, piece.find_last_not_of(' ') - first + 1);
  if (!text->empty()) *text += ' ';
  *text += piece;
}

// The boxes of the text lines; false when a box has no top or bottom.
bool collectBoxes(const Grid& g, std::vector<Box>* boxes) {
  // Finds a box by its four borders, so that the text lines of one box meet in one entry. It holds
  // positions rather than pointers, because push_back may move the boxes.
  std::map<std::tuple<int, int, int, int>, std::size_t> index;
  const int w = static_cast<int>(g[0].size());
  for (int y = 0; y < static_cast<int>(g.size()); ++y) {
    if (boxLine(g[static_cast<std::size_t>(y)])) continue;
    int open = -1;
    for (int x = 0; x < w; ++x) {
      const unsigned char c = at(g, y, x);
      if (c != kVertical && c != kTeeRight && c != kTeeLeft) continue;
      // Two neighbouring bars enclose no column and make no box.
      if (open >= 0 && x > open + 1) {
        const int top = closingLine(g, y - 1, open + 1, -1);
        const int bottom = closingLine(g, y + 1, open + 1, 1);
        if (top < 0 || bottom < 0) return false;
        const auto key = std::make_tuple(open, x, top, bottom);
        auto found = index.find(key);
        if (found == index.end()) {
          found = index.emplace(key, boxes->size()).first;
          boxes->push_back({open, x, top, bottom, {}});
        }
        appendText(&(*boxes)[found->second].text,
                   g[static_cast<std::size_t>(y)].substr(static_cast<std::size_t>(open + 1),
                                                         static_cast<std::size_t>(x - open - 1)));
      }
      // The bar that closes a cell also opens the next one.
      open = x;
    }
  }
  return !boxes->empty();
}

bool cross(const Box& a, const Box& b) {
  // Strict comparisons let boxes share a border: 0 to 10 and 10 to 20 fail on 10 < 10 and do not
  // cross.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

int hdrFromLabels(HeaderModel* model, const Panel* panel, int* height) {
  if (!model || !panel) return -1;
  hdrFree(model);
  if (panel->style & kStyleListHeader) return -2;
  Grid grid;
  // A box needs at least three lines: its top, one text line and its bottom.
  if (!labelGrid(panel, &grid) || grid.size() < 3) return -1;
  completeBorders(&grid);
  if (std::none_of(grid.begin(), grid.end(), boxLine)) return -1;
  std::vector<Box> boxes;
  if (!collectBoxes(grid, &boxes)) return -1;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      if (cross(boxes[i], boxes[j])) return -1;
  const int last = static_cast<int>(grid.size()) - 1;
  // Boxes with the same top must stand together, since the loop below compares a box only with the
  // last row.
  std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
    return std::tie(a.top, a.left) < std::tie(b.top, b.left);
  });
  // Leaves numbered along the bottom line.
  std::vector<const Box*> leaves;
  // The leaves point into boxes, so boxes must not be sorted or grown from here on.
  for (const Box& b : boxes)
    if (b.bottom == last) leaves.push_back(&b);
  std::sort(leaves.begin(), leaves.end(),
            [](const Box* a, const Box* b) { return a->left < b->left; });
  int maxBottom = 0;
  for (const Box& b : boxes) {
    if (model->rows.empty() || model->rows.back().top != b.top * kTenths) {
      model->rows.push_back(
          {{}, b.left * kTenths, b.top * kTenths, b.right * kTenths, b.bottom * kTenths});
    }
    // Taken after the push above, which can move the rows.
    HeaderRow& row = model->rows.back();
    // Borders at 0 and 11 give x 10 and width 100, the ten columns between them. The place is read
    // before the cell is added, so it counts from 0.
    HeaderCell cell{b.text,
                    (b.left + 1) * kTenths,
                    (b.right - b.left - 1) * kTenths,
                    b.top * kTenths,
                    b.bottom * kTenths,
                    static_cast<int32_t>(model->rows.size() - 1),
                    static_cast<int32_t>(row.cells.size()),
                    b.bottom == last,
                    0};
    if (cell.leaf)
      cell.column =
          static_cast<int32_t>(std::find(leaves.begin(), leaves.end(), &b) - leaves.begin()) + 1;
    row.left = std::min(row.left, b.left * kTenths);
    row.right = std::max(row.right, b.right * kTenths);
    row.bottom = std::max(row.bottom, b.bottom * kTenths);
    row.cells.push_back(std::move(cell));
    maxBottom = std::max(maxBottom, b.bottom);
  }
  model->leaves = static_cast<int32_t>(leaves.size());
  if (height) *height = maxBottom / 2;
  return model->leaves == panel->fieldCount ? 0 : -3;
}

// The text stays the model's own, so the pointer must not be used after the next hdrFree or
// hdrFromLabels on that model.
const char* hdrColumnText(const HeaderModel* model, int column) {
  if (!model) return nullptr;
  for (const HeaderRow& row : model->rows)
    for (const HeaderCell& cell : row.cells)
      if (cell.leaf && cell.column == column) return cell.text.c_str();
  return nullptr;
}

void hdrFree(HeaderModel* model) {
  if (!model) return;
  model->rows.clear();
  model->leaves = 0;
}

// Texts count without a closing null: one row with texts of 4 and 6 bytes gives 12 + 11 + 14 + 16
// = 53. The model must not be null here.
int32_t hdrMessageSize(const HeaderModel* model) {
  int32_t size = 12;
  for (const HeaderRow& row : model->rows) {
    size += 11;
    for (const HeaderCell& cell : row.cells) size += 10 + static_cast<int32_t>(cell.text.size());
  }
  return size;
}
