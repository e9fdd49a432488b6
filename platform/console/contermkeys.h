// The terminal's input decoded into Windows-style events.
//
// libtermkey (abstract instance: we read the bytes, it never touches the
// terminal) splits the bytes into keys, with the terminfo entry of the
// terminal for what it names and its own CSI parser for the rest: the
// xterm modifier parameter, CSI u, SGR mouse reports (printable ASCII met
// while it holds nothing back is taken here, as it would give it).  Our
// table then gives each key its Windows virtual key, scan code, OEM
// character and control-key state, by conphyskeys.h:
//   - C0 controls are Ctrl+letter; 0x7F is Backspace, 0x08 Ctrl+Backspace,
//     0x0A Ctrl+Enter, 0x00 Ctrl+Space; ESC followed by a key is Alt+key;
//   - every Home and End form (CSI H/F, SS3 H/F, CSI 1~/4~, 7~/8~) is Home
//     and End; the grey navigation keys carry the enhanced flag; CSI Z is
//     Shift+Tab; a lone ESC is Esc once the terminal's wait time passed;
//   - mouse: left, middle, right are the buttons 1, 4, 2; the wheel is a
//     delta of +120 (away from the user) or -120; cells count from 0; a
//     second left press on one cell within 500 ms is a double click;
//   - bracketed paste arrives as typed characters.
// Each key gives a key-down event.  A character of the code page (CP866)
// that no key of the US or Russian layout types ("№", "°", "■", box
// lines) comes without a key (virtual key 0) but with its byte.
// Characters outside the code page, keys the table does not know, and
// every other report (cursor position, mode reports, strings, unknown CSI)
// are dropped.  Broken or overlong sequences are taken apart by libtermkey's
// bounded buffer and never hold input back; bytes libtermkey would
// mishandle are made harmless before it sees them.
//
// A terminal cannot tell: key releases (no up events come),
// the lock states, real scan codes (ours are the keys' usual ones), and
// Ctrl+digit without CSI u.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/conbackend.h"

typedef struct TermKey TermKey;
struct ConTermKeyTables;

class ConTermDecoder {
 public:
  // For the terminal named (its terminfo entry; an unknown name gets the
  // CSI parser alone).
  explicit ConTermDecoder(const std::string& term);
  ~ConTermDecoder();
  ConTermDecoder(const ConTermDecoder&) = delete;
  ConTermDecoder& operator=(const ConTermDecoder&) = delete;

  // Bytes read from the terminal at time nowMs; the events of every key
  // they complete are appended to out.
  void push(const char* bytes, std::size_t count, uint64_t nowMs, std::vector<ConEvent>& out);
  // True while the bytes pushed end in an unfinished sequence; after
  // waitMs() without more bytes, finish takes them as they are (a lone
  // ESC becomes Esc).
  bool partial() const { return partial_; }
  int waitMs() const;
  void finish(uint64_t nowMs, std::vector<ConEvent>& out);

 private:
  // Bytes made safe handed to libtermkey, and its keys taken.
  void flushSegment(const char* bytes, std::size_t count, uint64_t nowMs,
                    std::vector<ConEvent>& out);
  // A printable ASCII byte, as libtermkey would give it.
  void plainKey(unsigned char b, std::vector<ConEvent>& out);
  void drain(uint64_t nowMs, std::vector<ConEvent>& out);
  void translate(const void* key, uint64_t nowMs, std::vector<ConEvent>& out);
  void mouse(const void* key, uint64_t nowMs, std::vector<ConEvent>& out);

  TermKey* tk_;
  const ConTermKeyTables* tables_;
  static constexpr int kPlainFirst = 0x20, kPlainLast = 0x7E;
  static bool printable(unsigned char b) { return b >= kPlainFirst && b <= kPlainLast; }
  struct PlainKey {
    bool types;
    ConEvent event;
  };
  PlainKey plain_[kPlainLast - kPlainFirst + 1];
  bool partial_ = false;
  bool afterEsc_ = false, inCsi_ = false;
  int utf8Need_ = 0;
  std::vector<char> segment_;  // the bytes made safe, for libtermkey
  uint32_t held_ = 0;          // mouse buttons down
  int lastLeftX_ = -1, lastLeftY_ = -1;
  uint64_t lastLeftMs_ = 0;
  bool lastLeftCounts_ = false;  // the last left press may start a double click
};
