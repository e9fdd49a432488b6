/*
 * Keeps the current modal and modeless panels as two plain pointers. Nested scopes on one slot
 * must leave in reverse order: entering A, then B, and leaving A first ends with A back in the
 * slot.
 */
#include "ui/tools/panelscope.h"

#include <utility>

namespace {

Panel* modalPanel = nullptr;
Panel* modelessPanel = nullptr;

}  // namespace

Panel* panelSetModal(Panel* panel) { return std::exchange(modalPanel, panel); }
Panel* panelGetModal() { return modalPanel; }
Panel* panelSetModeless(Panel* panel) { return std::exchange(modelessPanel, panel); }
Panel* panelGetModeless() { return modelessPanel; }

void panelScopeEnter(PanelScope* scope, Panel* panel, bool modal) {
  scope->modal = modal;
  scope->kept = modal ? panelSetModal(panel) : panelSetModeless(panel);
}

void panelScopeLeave(PanelScope* scope) {
  if (scope->modal) {
    panelSetModal(scope->kept);
  } else {
    panelSetModeless(scope->kept);
  }
}
