// The key script of the headless back end (KTCON_KEYS): blank-separated
// tokens, each giving events or a step of time:
//   "text"             each character typed (UTF-8; \" and \\ inside); one
//                      no key types comes without a key, with its CP866
//                      byte; one outside CP866 is dropped
//   [S-][C-][A-]KEY    a key name of conphyskeys.h with Shift, Ctrl, Alt
//   AltPad(d,...)      Alt down, the digits on the numeric pad, Alt up
//   Caps(on|off) Num(on|off)   the lock states of the events after it
//   Press(x,y,L|R|M) Release(x,y) Move(x,y) DblClick(x,y) Wheel(n)
//   Resize(c,r)        the screen resized
//   Tick(ms)           virtual time, used up by the waits
//   Sleep(ms)          real time
//   Break Close        control events
// A key or character token gives a key-down and a key-up event.  With Num
// Lock off (the start) the pad's digits and point are the navigation keys
// they carry, as on Windows.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/conbackend.h"

struct ConScriptItem {
  enum class Kind : uint8_t { events, resize, tick, sleep, control };
  Kind kind = Kind::events;
  std::vector<ConEvent> events;
  ConSize size{};
  uint32_t ms = 0;
  ConControl control{};
};

// Parses a script; false with the token that is not understood in bad.
bool conParseKeyScript(std::string_view text, std::deque<ConScriptItem>& items, std::string& bad);
