// The console layer: one ConsoleBackend per process, written once over the
// Windows console model and served by a headless and a terminal back end.
//
// The back end holds the authoritative grid of cells {OEM byte, Windows
// attribute}; every screen read answers from it, never from a device.
// Writes are cut at the row's end and cells off the screen are not written;
// fillCells writes one cell count times, cut like a write; fillAttr runs
// on into the next rows and stops at the screen's end.  The
// size is clamped to 1 .. maxSize in each dimension; growing fills the new
// cells with blanks in attribute 0x07.
//
// Input is a queue of Windows-style events (key, mouse, resize, focus,
// menu).  wait (the port's blocking loop) and poll (one bounded wait) answer
// true when input or a control event is pending; what a back end does while
// nothing is pending is its own (real time, or virtual time under headless).
// The control channel (Ctrl-C, Ctrl-Break, close, log-off, shutdown) may be
// fed from any thread; everything else belongs to the user-interface thread.
// waitControl is a pause in real time that a posted control event ends
// early.  The post hook (one per process, null for none) is told of each
// event posted, on the thread that posted it, after the event is queued.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "console/condisplay.h"

struct ConCell {
  uint8_t ch;
  uint8_t attr;
};
static_assert(sizeof(ConCell) == 2, "a cell is two bytes, character first");

// Fills n cells with one cell.
void conFillCells(ConCell* cells, std::size_t n, ConCell cell);

struct ConSize {
  int cols;
  int rows;
  bool operator==(const ConSize&) const = default;
};

// Control-key state bits of key and mouse events, as on Windows.
inline constexpr uint32_t kConRightAlt = 0x0001;
inline constexpr uint32_t kConLeftAlt = 0x0002;
inline constexpr uint32_t kConRightCtrl = 0x0004;
inline constexpr uint32_t kConLeftCtrl = 0x0008;
inline constexpr uint32_t kConShift = 0x0010;
inline constexpr uint32_t kConNumLock = 0x0020;
inline constexpr uint32_t kConScrollLock = 0x0040;
inline constexpr uint32_t kConCapsLock = 0x0080;
inline constexpr uint32_t kConEnhanced = 0x0100;

// Mouse event flags.
inline constexpr uint32_t kConMouseMoved = 1;
inline constexpr uint32_t kConDoubleClick = 2;
inline constexpr uint32_t kConMouseWheeled = 4;

enum class ConEventKind : uint8_t { key, mouse, resize, focus, menu };

struct ConKeyEvent {
  bool down;
  uint16_t repeat;
  uint16_t vk;
  uint16_t scan;
  uint8_t ch;  // the OEM byte the console delivers, 0 when none
  uint32_t control;
};

struct ConMouseEvent {
  int x;
  int y;
  uint32_t buttons;  // 1 left, 2 right, 4 middle; the signed wheel delta in the high word
  uint32_t control;
  uint32_t flags;
};

struct ConEvent {
  ConEventKind kind;
  ConKeyEvent key;
  ConMouseEvent mouse;
  ConSize size;      // resize: the new size
  bool focus;        // focus: gained
  uint32_t command;  // menu: the command
};

enum class ConControl : uint8_t { ctrlC, ctrlBreak, close, logoff, shutdown };

typedef void (*ConControlPostFn)(ConControl event);
// Installs the post hook; answers the one before.
ConControlPostFn conSetControlPostHook(ConControlPostFn hook);

struct ConCursor {
  int x;
  int y;
  bool visible;
  int size;  // percent of the cell, 1 .. 100
};

inline constexpr uint32_t kConInfinite = 0xFFFFFFFF;

class ConsoleBackend {
 public:
  ConsoleBackend(ConSize size, ConSize maxSize);
  virtual ~ConsoleBackend() = default;
  ConsoleBackend(const ConsoleBackend&) = delete;
  ConsoleBackend& operator=(const ConsoleBackend&) = delete;

  // Takes the device (open), gives it back for good (close), lends it to a
  // child program (release) and takes it back (resume).
  virtual void open() {}
  virtual void close() {}
  virtual void release() {}
  virtual void resume() {}

  ConSize size() const { return size_; }
  ConSize maxSize() const { return maxSize_; }
  ConSize setSize(ConSize wanted);

  void writeCells(int x, int y, const ConCell* cells, int count);
  void readCells(int x, int y, ConCell* cells, int count) const;
  void fillCells(int x, int y, int count, ConCell cell);
  void fillAttr(int x, int y, int count, uint8_t attr);
  const std::vector<ConCell>& grid() const { return grid_; }

  ConCursor cursor() const { return cursor_; }
  void setCursorPos(int x, int y);
  void setCursorShape(bool visible, int size);

  std::size_t pending() const { return input_.size(); }
  bool read(ConEvent& event);
  bool peek(std::size_t index, ConEvent& event) const;
  void inject(const ConEvent& event, bool front);
  void flushInput() { input_.clear(); }

  bool wait(uint32_t ms);
  bool poll(uint32_t ms);

  virtual void beep() {}
  int mouseButtons() const { return 3; }
  virtual uint64_t tickMs() const = 0;
  virtual void flush() {}

  void postControl(ConControl event);
  bool takeControl(ConControl& event);
  bool controlPending() const;
  // Waits up to ms of real time; true when a control event is pending.
  bool waitControl(uint32_t ms);

  // The glyphs the screen shows for its bytes (dumps and terminal output).
  void setDisplay(const ConDisplayTable& table) { display_ = table; }
  const ConDisplayTable& display() const { return display_; }

 protected:
  // Called by wait and poll when nothing is pending.
  virtual void waitInput(uint32_t ms, bool blocking) = 0;
  // Called by wait and poll when input was already pending.
  virtual void served() {}
  // Called after the size changed.
  virtual void resized() {}
  // A new largest size (the terminal was resized); the size is cut to it.
  void setMaxSize(ConSize maxSize);

 private:
  // The cells of a run from column x on row y that lie on the grid: the
  // grid index of the first, how many of the run come before it, how many.
  struct Span {
    std::size_t at, skip, count;
  };
  Span onRow(int x, int y, int count) const;
  bool waitOrPoll(uint32_t ms, bool blocking);

  ConSize size_;
  ConSize maxSize_;
  std::vector<ConCell> grid_;
  ConCursor cursor_{0, 0, true, 25};
  std::deque<ConEvent> input_;
  mutable std::mutex controlLock_;
  std::condition_variable controlPosted_;
  std::deque<ConControl> control_;
  ConDisplayTable display_ = conDefaultDisplay();
};
