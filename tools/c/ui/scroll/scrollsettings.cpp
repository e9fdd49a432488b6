/*
 * Holds the process-wide switches and hooks of scroll panels in one structure behind plain setters
 * and getters, and runs the handlers of two keys.
 */
#include "ui/scroll/scrollsettings.h"

#include "ui/term/uiwalkhook.h"

namespace {

struct Settings {
  bool twoLineTitles = false;
  bool reenterRow = false;
  ScrollHookFn hook768 = nullptr;
  ScrollHookFn hook772 = nullptr;
  intptr_t hookArg = 0;
  ScrollSettingsHook settingsHook = nullptr;
  ScrollMarkHooks marks{};
};

// The structure is built on the first call, so a setter also works while other static objects are
// still being constructed.
Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace

void scrollSetTwoLineTitles(bool on) { settings().twoLineTitles = on; }
bool scrollTwoLineTitles() { return settings().twoLineTitles; }
void scrollSetReenterRow(bool on) { settings().reenterRow = on; }
bool scrollReenterRow() { return settings().reenterRow; }
void scrollSetHook768(ScrollHookFn handler) { settings().hook768 = handler; }
void scrollSetHook772(ScrollHookFn handler) { settings().hook772 = handler; }
void scrollSetHookArg(intptr_t argument) { settings().hookArg = argument; }

bool scrollCallKeyHook(ScrollPanel* list, int key) {
  const Settings& s = settings();
  const ScrollHookFn handler = key == 768 ? s.hook768 : key == 772 ? s.hook772 : nullptr;
  // The handler of 772 is the user's action over the list's rows.
  const bool walk = handler && key == 772;
  if (walk) uiWalkHook(1);
  if (handler) handler(list, s.hookArg);
  if (walk) uiWalkHook(0);
  // The answer depends on the key alone: 768 without a handler still gives true.
  return key == 768 || key == 772;
}

// The previous hook is not returned; a caller that wants to put it back has to read
// scrollSettingsHook first.
ScrollSettingsHook scrollSetSettingsHook(ScrollSettingsHook hook) {
  settings().settingsHook = hook;
  return hook;
}
ScrollSettingsHook scrollSettingsHook() { return settings().settingsHook; }

void scrollSetMarkHooks(const ScrollMarkHooks& hooks) { settings().marks = hooks; }
// The reference is to the live settings, so a later scrollSetMarkHooks shows through it.
const ScrollMarkHooks& scrollMarkHooks() { return settings().marks; }
