/*
 * Keeps the console's state in memory: a row-major grid of cells, a cursor, an input queue and a
 * control-event queue. Cell reads and writes go through onRow, which cuts a run to its row, while
 * fillAttr treats the grid as one long run. A wait first looks at both queues and calls the
 * derived class's waitInput only if both are empty. The control queue has its own lock, and the
 * rest of the state is unguarded.
 */
#include "console/conbackend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr ConCell kBlank{0x20, 0x07};
std::atomic<ConControlPostFn> postHook{nullptr};

// The upper bound is raised to at least 1 because std::clamp is undefined when high is below low.
int clampTo(int value, int high) { return std::clamp(value, 1, std::max(high, 1)); }

}  // namespace

void conFillCells(ConCell* cells, std::size_t n, ConCell cell) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Eight cells a store: a row of blanks is a handful of stores, not one
  // byte store per half cell.
  uint16_t word = 0;
  std::memcpy(&word, &cell, sizeof word);
  const __m128i eight = _mm_set1_epi16(static_cast<short>(word));
  // 82 cells take ten stores of eight, and the loop below fills the last two; without SSE2 it
  // fills them all.
  for (; i + 8 <= n; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), eight);
#endif
  for (; i < n; ++i) cells[i] = cell;
}

ConControlPostFn conSetControlPostHook(ConControlPostFn hook) { return postHook.exchange(hook); }

ConsoleBackend::ConsoleBackend(ConSize size, ConSize maxSize)
    : size_{clampTo(size.cols, maxSize.cols), clampTo(size.rows, maxSize.rows)},
      maxSize_(maxSize),
      grid_(static_cast<std::size_t>(size_.cols) * size_.rows, kBlank) {}

ConSize ConsoleBackend::setSize(ConSize wanted) {
  const ConSize next{clampTo(wanted.cols, maxSize_.cols), clampTo(wanted.rows, maxSize_.rows)};
  if (next == size_) return size_;
  std::vector<ConCell> grown(static_cast<std::size_t>(next.cols) * next.rows, kBlank);
  const int keepCols = std::min(next.cols, size_.cols);
  // Rows are copied one at a time because the row length changes: going from 80 to 100 columns,
  // row 1 moves from index 80 to 100.
  for (int y = 0; y < std::min(next.rows, size_.rows); ++y)
    std::copy_n(grid_.begin() + y * size_.cols, keepCols, grown.begin() + y * next.cols);
  grid_.swap(grown);
  size_ = next;
  cursor_.x = std::min(cursor_.x, size_.cols - 1);
  cursor_.y = std::min(cursor_.y, size_.rows - 1);
  resized();
  return size_;
}

void ConsoleBackend::setMaxSize(ConSize maxSize) {
  maxSize_ = {std::max(maxSize.cols, 1), std::max(maxSize.rows, 1)};
  setSize(size_);
}

ConsoleBackend::Span ConsoleBackend::onRow(int x, int y, int count) const {
  if (y < 0 || y >= size_.rows) return {0, 0, 0};
  // A run of 10 from x = -3 gives from 3 and to 10, so 3 cells are skipped and 7 land from column
  // 0. The 64-bit arithmetic keeps extreme x values from overflowing, and a count of zero or less
  // gives an empty span.
  const int64_t from = std::max<int64_t>(0, -int64_t{x});
  const int64_t to = std::min<int64_t>(count, int64_t{size_.cols} - x);
  if (from >= to) return {0, 0, 0};
  return {static_cast<std::size_t>(y) * size_.cols + static_cast<std::size_t>(x + from),
          static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)};
}

void ConsoleBackend::writeCells(int x, int y, const ConCell* cells, int count) {
  const Span s = onRow(x, y, count);
  std::copy_n(cells + s.skip, s.count, grid_.begin() + static_cast<std::ptrdiff_t>(s.at));
}

void ConsoleBackend::readCells(int x, int y, ConCell* cells, int count) const {
  const Span s = onRow(x, y, count);
  std::copy_n(grid_.begin() + static_cast<std::ptrdiff_t>(s.at), s.count, cells + s.skip);
}

void ConsoleBackend::fillCells(int x, int y, int count, ConCell cell) {
  const Span s = onRow(x, y, count);
  conFillCells(grid_.data() + s.at, s.count, cell);
}

void ConsoleBackend::fillAttr(int x, int y, int count, uint8_t attr) {
  if (x < 0 || y < 0 || x >= size_.cols || y >= size_.rows || count <= 0) return;
  // On an 80-column grid a run of 5 from column 78 of row 0 covers indexes 78 to 82, the last
  // three on row 1. Unlike in onRow, a start left of the grid does nothing.
  const std::size_t from = static_cast<std::size_t>(y) * size_.cols + x;
  const std::size_t to = std::min(grid_.size(), from + static_cast<std::size_t>(count));
  for (std::size_t i = from; i < to; ++i) grid_[i].attr = attr;
}

void ConsoleBackend::setCursorPos(int x, int y) {
  cursor_.x = std::clamp(x, 0, size_.cols - 1);
  cursor_.y = std::clamp(y, 0, size_.rows - 1);
}

void ConsoleBackend::setCursorShape(bool visible, int size) {
  cursor_.visible = visible;
  cursor_.size = std::clamp(size, 1, 100);
}

bool ConsoleBackend::read(ConEvent& event) {
  if (input_.empty()) return false;
  event = input_.front();
  input_.pop_front();
  return true;
}

bool ConsoleBackend::peek(std::size_t index, ConEvent& event) const {
  if (index >= input_.size()) return false;
  event = input_[index];
  return true;
}

void ConsoleBackend::inject(const ConEvent& event, bool front) {
  if (front)
    input_.push_front(event);
  else
    input_.push_back(event);
}

bool ConsoleBackend::wait(uint32_t ms) { return waitOrPoll(ms, true); }

bool ConsoleBackend::poll(uint32_t ms) { return waitOrPoll(ms, false); }

bool ConsoleBackend::waitOrPoll(uint32_t ms, bool blocking) {
  if (input_.empty() && !controlPending())
    waitInput(ms, blocking);
  else
    served();
  // The queues are checked again because waitInput may return with nothing queued.
  return !input_.empty() || controlPending();
}

void ConsoleBackend::postControl(ConControl event) {
  {
    std::lock_guard guard(controlLock_);
    control_.push_back(event);
  }
  controlPosted_.notify_all();
  // The lock is released by now, so the hook may call takeControl or controlPending without
  // deadlocking.
  if (const ConControlPostFn hook = postHook.load()) hook(event);
}

bool ConsoleBackend::takeControl(ConControl& event) {
  std::lock_guard guard(controlLock_);
  if (control_.empty()) return false;
  event = control_.front();
  control_.pop_front();
  return true;
}

bool ConsoleBackend::controlPending() const {
  std::lock_guard guard(controlLock_);
  return !control_.empty();
}

bool ConsoleBackend::waitControl(uint32_t ms) {
  std::unique_lock guard(controlLock_);
  // The predicate ends the wait at once if an event is already queued and ignores spurious
  // wake-ups. The event stays queued for takeControl.
  return controlPosted_.wait_for(guard, std::chrono::milliseconds(ms),
                                 [this] { return !control_.empty(); });
}
