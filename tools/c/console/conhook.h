// installHook: the one way every replaceable console hook is set: the new
// hook, or the default when it is null, goes into the slot, and the hook
// before is the answer.
#pragma once

template <typename Fn>
Fn installHook(Fn& slot, Fn hook, Fn fallback) {
  Fn before = slot;
  slot = hook ? hook : fallback;
  return before;
}
