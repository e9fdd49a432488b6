// The current modal and modeless panels, which help and the key hooks ask
// for, and the scope guard that puts a panel in a slot for a while.
// Setters answer the panel before.  A PanelScope lives on the caller's
// stack: panelScopeEnter keeps the slot's panel in it and puts the new one
// in (the modal slot when the flag is set, else the modeless one);
// panelScopeLeave puts the kept panel back.
#pragma once

struct Panel;

Panel* panelSetModal(Panel* panel);
Panel* panelGetModal();
Panel* panelSetModeless(Panel* panel);
Panel* panelGetModeless();

struct PanelScope {
  Panel* kept;
  bool modal;
};

void panelScopeEnter(PanelScope* scope, Panel* panel, bool modal);
void panelScopeLeave(PanelScope* scope);
