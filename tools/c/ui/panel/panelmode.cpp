/*
 * Changes the kind bytes of a panel's fields and can put them back. The mode functions keep a
 * snapshot in the panel's extension and derive each kind from it through kindUnder, so modes can
 * be switched in any order without losing the recorded kinds. The save and restore functions are a
 * separate mechanism with arrays of their own.
 */
#include "ui/panel/panelmode.h"

#include <cstdlib>
#include <cstring>

#include "ui/panel/panelext.h"

namespace {

constexpr uint32_t kModeNoSelect = 1;
constexpr uint32_t kModeReadOnly = 2;
// A snapshot starts with the mode word, followed by one kind byte per field.
constexpr std::size_t kModeWord = sizeof(uint32_t);

// One slot for all panels: a later save replaces the earlier one, whichever panel it came from.
uint8_t* processKinds = nullptr;

// The kinds it produces map to themselves, so applying read-only twice changes nothing more. Bits
// outside kKindMask are kept.
uint8_t readOnlyKind(uint8_t kind) {
  switch (kind & kKindMask) {
    case kFieldInput:
    case kFieldItem:
    case kFieldColorItem:
      return static_cast<uint8_t>((kind & ~kKindMask) | kFieldScrollText);
    case kFieldEditor:
      return static_cast<uint8_t>((kind & ~kKindMask) | kFieldReadOnlyText);
    default:
      return kind;
  }
}

// The field's kind under the mode, from its recorded kind.
uint8_t kindUnder(uint32_t mode, uint8_t recorded, uint8_t now) {
  // Starts from the present kind, so other flag bits changed during the mode survive. A recorded
  // 0x11 becomes 0x15 under read-only and returns to 0x11 afterwards, its skip bit kept because
  // the record had it.
  uint8_t kind = now;
  if (mode & kModeReadOnly) {
    kind = readOnlyKind(kind);
  } else if (readOnlyKind(recorded) != recorded) {
    kind = static_cast<uint8_t>((kind & ~kKindMask) | (recorded & kKindMask));
  }
  if (mode & kModeNoSelect) {
    kind |= kKindSkip;
  } else if (!(recorded & kKindSkip)) {
    kind &= static_cast<uint8_t>(~kKindSkip);
  }
  return kind;
}

// Applies the mode to every field; true when a kind changed.
bool apply(Panel* panel, uint32_t mode) {
  uint8_t* snapshot = panel->ext->modeSnapshot;
  bool changed = false;
  for (int i = 0; i < panel->fieldCount; ++i) {
    uint8_t& kind = panel->fields[i].kind;
    const uint8_t next = kindUnder(mode, snapshot[kModeWord + i], kind);
    changed = changed || next != kind;
    kind = next;
  }
  std::memcpy(snapshot, &mode, kModeWord);
  return changed;
}

void redrawIfShown(Panel* panel, bool changed) {
  if (changed && panel->savedScreen && panelModeRedrawHook) panelModeRedrawHook(panel);
}

int saveKinds(Panel* panel, uint8_t** kinds) {
  // At least one byte is requested, since malloc(0) may answer null, which would look like a
  // failure.
  auto* copy = static_cast<uint8_t*>(std::malloc(panel->fieldCount ? panel->fieldCount : 1));
  if (!copy) return -1;
  for (int i = 0; i < panel->fieldCount; ++i) copy[i] = panel->fields[i].kind;
  // The old array goes only once the new one is filled, so a failed save keeps it. The slot must
  // hold null or a malloc'd array.
  std::free(*kinds);
  *kinds = copy;
  return 0;
}

}  // namespace

void (*panelModeRedrawHook)(Panel* panel) = nullptr;

int panelSetMode(Panel* panel, uint32_t flags) {
  if (!panel->ext && !panelAllocExt(panel)) return -1;
  PanelExt* ext = panel->ext;
  // Recorded on the first call alone; a later call must not take already changed kinds for the
  // original ones. The snapshot is sized for the present field count, which must not grow while
  // the mode lasts.
  if (!ext->modeSnapshot) {
    ext->modeSnapshot = static_cast<uint8_t*>(std::calloc(1, kModeWord + panel->fieldCount));
    if (!ext->modeSnapshot) return -1;
    for (int i = 0; i < panel->fieldCount; ++i)
      ext->modeSnapshot[kModeWord + i] = panel->fields[i].kind;
  }
  redrawIfShown(panel, apply(panel, flags));
  return 0;
}

void panelResetMode(Panel* panel) {
  if (!panelInMode(panel)) return;
  const bool changed = apply(panel, 0);
  std::free(panel->ext->modeSnapshot);
  panel->ext->modeSnapshot = nullptr;
  // Redrawn after the snapshot is gone, so the hook already finds the panel out of mode.
  redrawIfShown(panel, changed);
}

bool panelInMode(Panel* panel) { return panel->ext && panel->ext->modeSnapshot; }

int panelSaveKinds(Panel* panel, uint8_t** kinds) { return saveKinds(panel, kinds); }

int panelRestoreKinds(Panel* panel, int freeIt, uint8_t** kinds) {
  if (!*kinds || panel->fieldCount == 0) return -1;
  // The array must hold at least as many kinds as the panel now has fields.
  for (int i = 0; i < panel->fieldCount; ++i) panel->fields[i].kind = (*kinds)[i];
  if (freeIt == 1) {
    std::free(*kinds);
    *kinds = nullptr;
  }
  return 0;
}

int panelSaveKinds(Panel* panel) { return saveKinds(panel, &processKinds); }

int panelRestoreKinds(Panel* panel, int freeIt) {
  return panelRestoreKinds(panel, freeIt, &processKinds);
}

void panelLockToFirst(Panel* panel) {
  for (int i = 0; i < panel->fieldCount; ++i) {
    if (i == 0) {
      // Assigning the whole byte also clears the skip and hidden bits of field 0.
      panel->fields[i].kind = kFieldItem;
    } else {
      panel->fields[i].kind |= kKindSkip;
    }
  }
}

void panelMakeInputs(Panel* panel) {
  for (int i = 0; i < panel->fieldCount; ++i) {
    const uint8_t kind = panel->fields[i].kind & kKindMask;
    // Skip and hidden bits are lost here too, so such fields become selectable and visible by
    // kind.
    if (kind != kFieldEditor && kind != kFieldReadOnlyText) panel->fields[i].kind = kFieldInput;
  }
}
