/*
 * Turns a key script into a queue of events, size changes, time steps and control events.
 * conParseKeyScript cuts the text at blanks outside quotes and parentheses and hands each token to
 * one Parser, which appends what it stands for to the caller's deque. The Parser keeps the lock
 * states, the pressed mouse button and the last mouse position from token to token, so the order
 * of the script matters. Parsing ends at the first token refused; items queued before it stay in
 * the deque.
 */
#include "console/conkeyscript.h"

#include <cstdlib>

#include "console/conphyskeys.h"

namespace {

constexpr uint16_t kVkAlt = 18;
constexpr uint16_t kScanAlt = 56;
// With Num Lock off the pad's digits and point are the navigation keys
// (pad 5 is Clear), not enhanced.
constexpr uint16_t kPadNavigation[10] = {45, 35, 40, 34, 37, 12, 39, 36, 38, 33};
constexpr uint16_t kVkDelete = 46;

struct Parser {
  std::deque<ConScriptItem>& items;
  uint32_t locks = 0;
  uint32_t buttons = 0;
  int lastX = 0, lastY = 0;

  static ConEvent keyEvent(bool down, uint16_t vk, uint16_t scan, uint8_t ch, uint32_t control) {
    ConEvent e{};
    e.kind = ConEventKind::key;
    e.key = {down, 1, vk, scan, ch, control};
    return e;
  }
  // The position is kept for Wheel, which names none: it happens where the last mouse event was,
  // or at 0,0 before the first.
  ConEvent mouseEvent(int x, int y, uint32_t state, uint32_t flags) {
    lastX = x;
    lastY = y;
    ConEvent e{};
    e.kind = ConEventKind::mouse;
    e.mouse = {x, y, state, locks, flags};
    return e;
  }
  void add(std::vector<ConEvent> events) {
    ConScriptItem item;
    item.kind = ConScriptItem::Kind::events;
    item.events = std::move(events);
    items.push_back(std::move(item));
  }
  void pressAndRelease(std::vector<ConEvent>& out, uint16_t vk, uint16_t scan, uint8_t ch,
                       uint32_t control) {
    out.push_back(keyEvent(true, vk, scan, ch, control | locks));
    out.push_back(keyEvent(false, vk, scan, ch, control | locks));
  }

  bool key(std::string_view token) {
    uint32_t control = 0;
    // At least one character must stay after a prefix. C-S-A sets Ctrl and Shift and leaves A,
    // which gives vk 65 and character 1, as Ctrl goes before Shift in conKeyChar.
    while (token.size() > 2 && token[1] == '-') {
      if (token[0] == 'S')
        control |= kConShift;
      else if (token[0] == 'C')
        control |= kConLeftCtrl;
      else if (token[0] == 'A')
        control |= kConLeftAlt;
      else
        return false;
      token.remove_prefix(2);
    }
    auto key = conKeyByName(token);
    if (!key) return false;
    // The swap comes before conKeyChar is asked, so the key carries no character; the pad's scan
    // code stays. With Num Lock off Pad7 goes from vk 103 to 36 (Home), still with scan 71.
    if (!(locks & kConNumLock) && key->vk >= 96 && key->vk <= 105)
      key->vk = kPadNavigation[key->vk - 96];
    else if (!(locks & kConNumLock) && key->vk == 110)
      key->vk = kVkDelete;
    if (key->enhanced) control |= kConEnhanced;
    std::vector<ConEvent> events;
    pressAndRelease(events, key->vk, key->scan,
                    conKeyChar(*key, control & kConShift, control & kConLeftCtrl, locks), control);
    add(std::move(events));
    return true;
  }

  bool text(std::string_view quoted) {
    std::vector<ConEvent> events;
    for (std::size_t i = 1; i + 1 < quoted.size();) {
      auto b = static_cast<unsigned char>(quoted[i]);
      // A backslash makes the next byte plain text; the bound keeps it from taking in the closing
      // quote.
      if (b == '\\' && i + 2 < quoted.size()) b = static_cast<unsigned char>(quoted[++i]);
      char32_t c = b;
      // The lead byte tells how many bytes follow and how many of its own bits count. D1 84 has
      // one follower: D1 & 1F is 11 hex, shifted by 6 it is 440, and 04 from the second byte makes
      // U+0444.
      int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
      if (b >= 0x80) c = b & (0x3F >> extra);
      for (++i; extra > 0 && i < quoted.size(); --extra, ++i)
        c = (c << 6) | (static_cast<unsigned char>(quoted[i]) & 0x3F);
      const ConTypedChar typed = conTypeChar(c);
      if (!typed.vk && typed.oem == '?') continue;  // outside the code page: as a terminal drops it
      pressAndRelease(events, typed.vk, conScanOfVk(typed.vk), typed.oem,
                      typed.shift ? kConShift : 0);
    }
    add(std::move(events));
    return true;
  }

  // NAME(a,b,...) split into its name and arguments.
  static bool call(std::string_view token, std::string_view& name, std::vector<std::string>& args) {
    const std::size_t open = token.find('(');
    if (open == token.npos || token.back() != ')') return false;
    name = token.substr(0, open);
    std::string arg;
    for (char c : token.substr(open + 1, token.size() - open - 2)) {
      if (c == ',') {
        args.push_back(arg);
        arg.clear();
      } else {
        arg += c;
      }
    }
    // The last argument has no comma after it. Empty parentheses thus give one empty argument, not
    // none, and number() refuses it.
    args.push_back(arg);
    return true;
  }
  // The whole text must be a number in range; a value too big for long is clamped by strtol and
  // then fails the range check. out is written even on failure.
  static bool number(const std::string& text, long& out, long low, long high) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && !*end && out >= low && out <= high;
  }

  bool function(std::string_view token) {
    std::string_view name;
    std::vector<std::string> args;
    if (!call(token, name, args)) return false;
    long a = 0, b = 0;
    const bool onOff = args.size() == 1 && (args[0] == "on" || args[0] == "off");
    const bool point =
        args.size() >= 2 && number(args[0], a, -32768, 32767) && number(args[1], b, -32768, 32767);
    const int x = static_cast<int>(a), y = static_cast<int>(b);
    if (name == "Caps" || name == "Num") {
      if (!onOff) return false;
      const uint32_t bit = name == "Caps" ? kConCapsLock : kConNumLock;
      // Queues no item: the new state shows in the control bits of later events and decides what
      // later pad keys mean.
      locks = args[0] == "on" ? locks | bit : locks & ~bit;
      return true;
    }
    // Unlike key(), this keeps the pad's digit codes whatever Num Lock says: 7 is vk 103, scan 71.
    // The digits carry no character, and one bad digit refuses the token before anything is
    // queued.
    if (name == "AltPad") {
      std::vector<ConEvent> events{keyEvent(true, kVkAlt, kScanAlt, 0, kConLeftAlt | locks)};
      for (const std::string& digit : args) {
        long d = 0;
        if (!number(digit, d, 0, 9)) return false;
        const auto vk = static_cast<uint16_t>(96 + d);
        pressAndRelease(events, vk, conScanOfVk(vk), 0, kConLeftAlt);
      }
      events.push_back(keyEvent(false, kVkAlt, kScanAlt, 0, locks));
      add(std::move(events));
      return true;
    }
    if (name == "Press" && point && args.size() == 3) {
      const uint32_t button = args[2] == "L" ? 1 : args[2] == "R" ? 2 : args[2] == "M" ? 4 : 0;
      if (!button) return false;
      // A press replaces the button held before instead of joining it. Move and Wheel report it
      // until Release or DblClick clears it.
      buttons = button;
      add({mouseEvent(x, y, buttons, 0)});
      return true;
    }
    if ((name == "Release" || name == "Move" || name == "DblClick") && point && args.size() == 2) {
      if (name == "Release") {
        buttons = 0;
        add({mouseEvent(x, y, 0, 0)});
      } else if (name == "Move") {
        add({mouseEvent(x, y, buttons, kConMouseMoved)});
      } else {
        buttons = 0;
        add({mouseEvent(x, y, 1, kConDoubleClick), mouseEvent(x, y, 0, 0)});
      }
      return true;
    }
    if (name == "Wheel" && args.size() == 1 && number(args[0], a, -32768, 32767)) {
      // The signed turn goes into the high 16 bits, the held button into the low ones: Wheel(-120)
      // with no button gives FF880000 hex.
      add({mouseEvent(lastX, lastY, (static_cast<uint32_t>(a) & 0xFFFF) << 16 | buttons,
                      kConMouseWheeled)});
      return true;
    }
    if (name == "Resize" && point && args.size() == 2 && a > 0 && b > 0) {
      ConScriptItem item;
      item.kind = ConScriptItem::Kind::resize;
      item.size = {x, y};
      items.push_back(item);
      return true;
    }
    if ((name == "Tick" || name == "Sleep") && args.size() == 1 &&
        number(args[0], a, 0, 100000000)) {
      ConScriptItem item;
      item.kind = name == "Tick" ? ConScriptItem::Kind::tick : ConScriptItem::Kind::sleep;
      item.ms = static_cast<uint32_t>(a);
      items.push_back(item);
      return true;
    }
    return false;
  }

  bool token(std::string_view t) {
    // Quotes are looked at first, so a text with parentheses in it is not taken for a call.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return text(t);
    if (t == "Break" || t == "Close") {
      ConScriptItem item;
      item.kind = ConScriptItem::Kind::control;
      item.control = t == "Break" ? ConControl::ctrlBreak : ConControl::close;
      items.push_back(item);
      return true;
    }
    if (t.find('(') != t.npos) return function(t);
    return key(t);
  }
};

}  // namespace

bool conParseKeyScript(std::string_view text, std::deque<ConScriptItem>& items, std::string& bad) {
  Parser parser{items};
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool quoted = false;
    int depth = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      // The escaped character is stepped over, so \" does not end the quoted part.
      if (quoted && c == '\\') {
        ++i;
        continue;
      }
      if (c == '"') quoted = !quoted;
      if (!quoted && c == '(') ++depth;
      if (!quoted && c == ')') --depth;
      if (!quoted && depth == 0 && (c == ' ' || c == '\t' || c == '\n')) break;
    }
    const std::string_view token = text.substr(start, i - start);
    // An unclosed quote or parenthesis runs on to the end of the script, so bad then holds all the
    // rest. A stray ) makes depth negative and is refused here too.
    if (quoted || depth != 0 || !parser.token(token)) {
      bad = std::string(token);
      return false;
    }
  }
  return true;
}
