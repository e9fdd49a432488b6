#include "console/contermkeys.h"

#include <termkey.h>

#include <cstdlib>
#include <cstring>

#include "console/conphyskeys.h"

namespace {

constexpr int kFlags =
    TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CTRLC | TERMKEY_FLAG_NOSTART;
constexpr uint64_t kDoubleClickMs = 500;
constexpr int kWheelStep = 120;

// libtermkey's own CSI parser reads the xterm modifier parameter and SGR
// mouse reports; the terminfo entries for shifted function keys (F13 and
// up) and the X10 mouse prefix would hide both.
const char* terminfoHook(const char* name, const char* value, void*) {
  if (std::strcmp(name, "key_mouse") == 0) return nullptr;
  if (std::strncmp(name, "key_f", 5) == 0 && std::atoi(name + 5) > 12) return nullptr;
  return value;
}

uint32_t controlOf(int modifiers) {
  uint32_t control = 0;
  if (modifiers & TERMKEY_KEYMOD_SHIFT) control |= kConShift;
  if (modifiers & TERMKEY_KEYMOD_ALT) control |= kConLeftAlt;
  if (modifiers & TERMKEY_KEYMOD_CTRL) control |= kConLeftCtrl;
  return control;
}

struct SymName {
  TermKeySym sym;
  const char* name;
};
constexpr SymName kSyms[] = {
    {TERMKEY_SYM_BACKSPACE, "BS"},
    {TERMKEY_SYM_DEL, "BS"},
    {TERMKEY_SYM_TAB, "Tab"},
    {TERMKEY_SYM_ENTER, "Enter"},
    {TERMKEY_SYM_ESCAPE, "Esc"},
    {TERMKEY_SYM_SPACE, "Space"},
    {TERMKEY_SYM_UP, "Up"},
    {TERMKEY_SYM_DOWN, "Down"},
    {TERMKEY_SYM_LEFT, "Left"},
    {TERMKEY_SYM_RIGHT, "Right"},
    {TERMKEY_SYM_INSERT, "Ins"},
    {TERMKEY_SYM_DELETE, "Del"},
    {TERMKEY_SYM_HOME, "Home"},
    {TERMKEY_SYM_FIND, "Home"},
    {TERMKEY_SYM_END, "End"},
    {TERMKEY_SYM_SELECT, "End"},
    {TERMKEY_SYM_PAGEUP, "PgUp"},
    {TERMKEY_SYM_PAGEDOWN, "PgDn"},
    {TERMKEY_SYM_KP0, "Pad0"},
    {TERMKEY_SYM_KP1, "Pad1"},
    {TERMKEY_SYM_KP2, "Pad2"},
    {TERMKEY_SYM_KP3, "Pad3"},
    {TERMKEY_SYM_KP4, "Pad4"},
    {TERMKEY_SYM_KP5, "Pad5"},
    {TERMKEY_SYM_KP6, "Pad6"},
    {TERMKEY_SYM_KP7, "Pad7"},
    {TERMKEY_SYM_KP8, "Pad8"},
    {TERMKEY_SYM_KP9, "Pad9"},
    {TERMKEY_SYM_KPENTER, "Enter"},
    {TERMKEY_SYM_KPPLUS, "PadPlus"},
    {TERMKEY_SYM_KPMINUS, "PadMinus"},
    {TERMKEY_SYM_KPMULT, "PadStar"},
    {TERMKEY_SYM_KPDIV, "PadSlash"},
    {TERMKEY_SYM_KPPERIOD, "PadDot"},
    {TERMKEY_SYM_KPCOMMA, "PadDot"},
};

// The pad's 5 without Num Lock (CSI E, SS3 E): Clear.
constexpr ConPhysKey kClear{12, 76, false};

ConKeyEvent keyDown(const ConPhysKey& key, uint8_t ch, uint32_t control) {
  if (key.enhanced) control |= kConEnhanced;
  return {true, 1, key.vk, key.scan, ch, control};
}

void press(const ConKeyEvent& key, std::vector<ConEvent>& out) {
  ConEvent& e = out.emplace_back();
  e.kind = ConEventKind::key;
  e.key = key;
}

void press(const ConPhysKey& key, uint8_t ch, uint32_t control, std::vector<ConEvent>& out) {
  press(keyDown(key, ch, control), out);
}

ConKeyEvent physicalKeyDown(const ConPhysKey& key, uint32_t control) {
  uint32_t locks = 0;
  if (key.vk >= 96 && key.vk <= 105) locks = kConNumLock;  // the pad sent a digit
  return keyDown(key, conKeyChar(key, control & kConShift, control & kConLeftCtrl, locks),
                 control | locks);
}

// Shift, Alt and Ctrl, the modifiers a key's event depends on.
constexpr int kModifierSets = 8;

}  // namespace

// The keys by name and the typed characters of the two layouts, looked
// up once, and the events of named and function keys under each set of
// modifiers: the decoder's per-key work is then a table read.
struct ConTermKeyTables {
  ConPhysKey sym[TERMKEY_N_SYMS] = {};
  bool hasSym[TERMKEY_N_SYMS] = {};
  ConPhysKey function[13] = {};
  ConKeyEvent symDown[TERMKEY_N_SYMS][kModifierSets] = {};
  ConKeyEvent functionDown[13][kModifierSets] = {};
  ConPhysKey bs{}, enter{};
  static constexpr char32_t kTypedLimit = 0x480;  // ASCII to the end of Cyrillic
  ConTypedChar typed[kTypedLimit] = {};
  uint16_t scan[kTypedLimit] = {};

  ConTermKeyTables() {
    for (const SymName& s : kSyms) {
      sym[s.sym] = *conKeyByName(s.name);
      hasSym[s.sym] = true;
    }
    for (int n = 1; n <= 12; ++n) function[n] = *conKeyByName("F" + std::to_string(n));
    for (int mods = 0; mods < kModifierSets; ++mods) {
      for (const SymName& s : kSyms)
        symDown[s.sym][mods] = physicalKeyDown(sym[s.sym], controlOf(mods));
      for (int n = 1; n <= 12; ++n)
        functionDown[n][mods] = physicalKeyDown(function[n], controlOf(mods));
    }
    bs = sym[TERMKEY_SYM_BACKSPACE];
    enter = sym[TERMKEY_SYM_ENTER];
    for (char32_t c = 0; c < kTypedLimit; ++c) {
      typed[c] = conTypeChar(c);
      scan[c] = conScanOfVk(typed[c].vk);
    }
  }
  ConPhysKey keyOf(char32_t c, ConTypedChar& t) const {
    t = c < kTypedLimit ? typed[c] : conTypeChar(c);
    return {t.vk, c < kTypedLimit ? scan[c] : conScanOfVk(t.vk), false};
  }
};

namespace {

const ConTermKeyTables& tables() {
  static const ConTermKeyTables t;
  return t;
}

void physicalKey(const ConPhysKey& key, uint32_t control, std::vector<ConEvent>& out) {
  press(physicalKeyDown(key, control), out);
}

void unicodeKey(const ConTermKeyTables& tables, long codepoint, uint32_t control,
                std::vector<ConEvent>& out) {
  const bool ctrl = control & kConLeftCtrl;
  if (ctrl && codepoint == 'h') return physicalKey(tables.bs, control, out);
  if (ctrl && codepoint == 'j') return physicalKey(tables.enter, control, out);
  if (codepoint < 0 || codepoint > 0x10FFFF) return;
  ConTypedChar typed;
  const ConPhysKey key = tables.keyOf(static_cast<char32_t>(codepoint), typed);
  // A character of the code page that no key types arrives without a key;
  // one outside the code page is dropped.
  if (!typed.vk && (typed.oem == '?' || ctrl)) return;
  if (typed.shift) control |= kConShift;
  uint8_t ch = typed.oem;
  if (ctrl) {
    const uint8_t base = codepoint < 0x80 ? static_cast<uint8_t>(codepoint) : 0;
    ch = base >= '@' && base <= '_' ? base & 0x1F : base >= 'a' && base <= 'z' ? base & 0x1F : 0;
    if (codepoint == ' ') ch = ' ';
  }
  press(key, ch, control, out);
}

}  // namespace

ConTermDecoder::ConTermDecoder(const std::string& term)
    : tk_(termkey_new_abstract(term.c_str(), kFlags)), tables_(&tables()) {
  if (!tk_) tk_ = termkey_new_abstract("xterm", kFlags);
  if (!tk_) std::abort();
  termkey_hook_terminfo_getstr(tk_, terminfoHook, nullptr);
  termkey_start(tk_);
  // What libtermkey gives for each printable byte, translated once.
  for (int b = kPlainFirst; b <= kPlainLast; ++b) {
    TermKeyKey key{};
    key.type = TERMKEY_TYPE_UNICODE;
    key.code.codepoint = b;
    termkey_canonicalise(tk_, &key);
    std::vector<ConEvent> one;
    translate(&key, 0, one);
    PlainKey& plain = plain_[b - kPlainFirst];
    plain.types = !one.empty();
    if (plain.types) plain.event = one.front();
  }
}

ConTermDecoder::~ConTermDecoder() { termkey_destroy(tk_); }

int ConTermDecoder::waitMs() const { return termkey_get_waittime(tk_); }

// libtermkey 0.22 calls through a wild pointer for a CSI sequence with an
// intermediate byte (CSI % S, CSI SP S), and takes bytes from 0x80 and C0
// controls inside one as part of it; none of them belongs to a key.  Such
// bytes inside a CSI sequence become '0', which leaves a harmless unknown
// sequence; bytes from 0x80 that are not UTF-8 (a C1 CSI among them) are
// dropped.  The state carries over from one read to the next.
//
// A run of printable ASCII outside any sequence, met while libtermkey
// holds nothing back, is what it would give as one character key each;
// such runs are taken here, and libtermkey sees only the rest.
void ConTermDecoder::push(const char* bytes, std::size_t count, uint64_t nowMs,
                          std::vector<ConEvent>& out) {
  // What libtermkey gets is never more than what came.
  if (segment_.size() < count) segment_.resize(count);
  char* const segment = segment_.data();
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < count) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (inCsi_) {
      // The parameters of a sequence, passed over whole.
      while (b >= 0x30 && b <= 0x3F) {
        segment[n++] = static_cast<char>(b);
        if (++i == count) break;
        b = static_cast<unsigned char>(bytes[i]);
      }
      if (i == count) break;
      const bool final = b >= 0x40 && b <= 0x7E;
      segment[n++] = final ? static_cast<char>(b) : '0';
      inCsi_ = !final;
      ++i;
      continue;
    }
    if (!afterEsc_ && utf8Need_ == 0 && printable(b)) {
      std::size_t end = i + 1;
      while (end < count && printable(static_cast<unsigned char>(bytes[end]))) ++end;
      flushSegment(segment, n, nowMs, out);
      n = 0;
      if (partial_) {
        std::memcpy(segment, bytes + i, end - i);
        n = end - i;
      } else {
        for (; i < end; ++i) plainKey(static_cast<unsigned char>(bytes[i]), out);
      }
      i = end;
      continue;
    }
    ++i;
    if (afterEsc_) {
      afterEsc_ = false;
      if (b == '[') {
        inCsi_ = true;
        segment[n++] = '[';
        continue;
      }
    }
    if (utf8Need_ > 0 && (b & 0xC0) == 0x80) {
      --utf8Need_;
      segment[n++] = static_cast<char>(b);
      continue;
    }
    utf8Need_ = 0;
    if (b >= 0xC2 && b <= 0xF4)
      utf8Need_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    else if (b >= 0x80)
      continue;
    afterEsc_ = b == 0x1B;
    segment[n++] = static_cast<char>(b);
  }
  flushSegment(segment, n, nowMs, out);
}

void ConTermDecoder::flushSegment(const char* bytes, std::size_t count, uint64_t nowMs,
                                  std::vector<ConEvent>& out) {
  while (count > 0) {
    const std::size_t took = termkey_push_bytes(tk_, bytes, count);
    if (took == 0 || took == static_cast<std::size_t>(-1)) {
      // The buffer is full of one unfinished sequence: take it as it is.
      const bool wasPartial = partial_;
      finish(nowMs, out);
      if (!wasPartial) return;
      continue;
    }
    bytes += took;
    count -= took;
    drain(nowMs, out);
  }
}

void ConTermDecoder::plainKey(unsigned char b, std::vector<ConEvent>& out) {
  const PlainKey& key = plain_[b - kPlainFirst];
  if (key.types) out.push_back(key.event);
}

void ConTermDecoder::finish(uint64_t nowMs, std::vector<ConEvent>& out) {
  TermKeyKey key;
  if (termkey_getkey_force(tk_, &key) == TERMKEY_RES_KEY) translate(&key, nowMs, out);
  drain(nowMs, out);
  partial_ = false;
}

void ConTermDecoder::drain(uint64_t nowMs, std::vector<ConEvent>& out) {
  TermKeyKey key;
  TermKeyResult result;
  while ((result = termkey_getkey(tk_, &key)) == TERMKEY_RES_KEY) translate(&key, nowMs, out);
  partial_ = result == TERMKEY_RES_AGAIN;
}

void ConTermDecoder::translate(const void* raw, uint64_t nowMs, std::vector<ConEvent>& out) {
  const TermKeyKey& key = *static_cast<const TermKeyKey*>(raw);
  const uint32_t control = controlOf(key.modifiers);
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      unicodeKey(*tables_, key.code.codepoint, control, out);
      break;
    case TERMKEY_TYPE_KEYSYM:
      if (key.code.sym == TERMKEY_SYM_BEGIN) {
        press(kClear, 0, control, out);
        break;
      }
      if (key.code.sym > 0 && key.code.sym < TERMKEY_N_SYMS && tables_->hasSym[key.code.sym])
        press(tables_->symDown[key.code.sym][key.modifiers & (kModifierSets - 1)], out);
      break;
    case TERMKEY_TYPE_FUNCTION:
      if (key.code.number >= 1 && key.code.number <= 12)
        press(tables_->functionDown[key.code.number][key.modifiers & (kModifierSets - 1)], out);
      break;
    case TERMKEY_TYPE_MOUSE:
      mouse(&key, nowMs, out);
      break;
    default:
      break;
  }
}

void ConTermDecoder::mouse(const void* raw, uint64_t nowMs, std::vector<ConEvent>& out) {
  const TermKeyKey* key = static_cast<const TermKeyKey*>(raw);
  TermKeyMouseEvent kind;
  int button = 0, line = 0, col = 0;
  if (termkey_interpret_mouse(tk_, key, &kind, &button, &line, &col) != TERMKEY_RES_KEY) return;
  ConEvent e{};
  e.kind = ConEventKind::mouse;
  e.mouse.x = col > 0 ? col - 1 : 0;
  e.mouse.y = line > 0 ? line - 1 : 0;
  e.mouse.control = controlOf(key->modifiers);
  constexpr uint32_t kBit[4] = {0, 1, 4, 2};  // left, middle, right
  switch (kind) {
    case TERMKEY_MOUSE_PRESS:
      if (button == 4 || button == 5) {
        const int delta = button == 4 ? kWheelStep : -kWheelStep;
        e.mouse.buttons = held_ | (static_cast<uint32_t>(delta) & 0xFFFF) << 16;
        e.mouse.flags = kConMouseWheeled;
        break;
      }
      if (button < 1 || button > 3) return;
      held_ |= kBit[button];
      e.mouse.buttons = held_;
      if (button == 1) {
        const bool twice = lastLeftCounts_ && e.mouse.x == lastLeftX_ && e.mouse.y == lastLeftY_ &&
                           nowMs - lastLeftMs_ <= kDoubleClickMs;
        if (twice) e.mouse.flags = kConDoubleClick;
        lastLeftCounts_ = !twice;
        lastLeftX_ = e.mouse.x;
        lastLeftY_ = e.mouse.y;
        lastLeftMs_ = nowMs;
      }
      break;
    case TERMKEY_MOUSE_DRAG:
      e.mouse.buttons = held_;
      e.mouse.flags = kConMouseMoved;
      break;
    case TERMKEY_MOUSE_RELEASE:
      held_ = button >= 1 && button <= 3 ? held_ & ~kBit[button] : 0;
      e.mouse.buttons = held_;
      break;
    default:
      return;
  }
  out.push_back(e);
}
