/*
 * Keeps two names in static strings; a setter hands back the old one for restoring, while a
 * reader's reference shows later changes.
 */
#include "edit/front/edfnames.h"

#include <utility>

namespace {

std::string slots[2];

std::string swapSlot(int slot, const char* name) {
  return std::exchange(slots[slot], name ? name : "");
}

}  // namespace

std::string edSetCurrentName(const char* name) { return swapSlot(0, name); }
std::string edSetCurrentName2(const char* name) { return swapSlot(1, name); }
const std::string& edCurrentName() { return slots[0]; }
const std::string& edCurrentName2() { return slots[1]; }
