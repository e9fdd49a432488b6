/*
 * Holds one process-wide pointer, swapped on setting and never freed here.
 */
#include "ui/panel/panelactive.h"

#include <utility>

namespace {

Panel* active = nullptr;

}  // namespace

Panel* panelSetActive(Panel* panel) { return std::exchange(active, panel); }

Panel* panelGetActive() { return active; }
