// The panel that owns the keyboard while its run loop runs (null when
// none); panelSetActive answers the one before.
#pragma once

struct Panel;

Panel* panelSetActive(Panel* panel);
Panel* panelGetActive();
