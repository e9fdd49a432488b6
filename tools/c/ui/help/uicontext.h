// The UI context: the menu item most recently chosen, which help and the
// editors consult (null at start).  uiSetContext answers the pointer
// before.  One for the process, on the user-interface thread.
#pragma once

void* uiGetContext();
void* uiSetContext(void* context);
