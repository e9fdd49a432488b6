// The start and end of the panel layer, and the panel-source registry: a
// text for each panel name, the names compared lower-cased by the
// runtime's OEM case rules.
//
// PanelInit opens the trace channel "PanelSource", makes the registry and
// empties the deferred redraws; it answers 0.  PanelDone empties the
// deferred redraws, drops the registry and releases the channel.
// panelSrcSet sets a name's text (a null text removes the name); false
// for an empty name or without a registry.  panelSrcFind answers the
// stored text's length and copies at most 254 characters of it, with a
// terminating zero, into out (when not null); -1 for an empty or unknown
// name or without a registry.
#pragma once

inline constexpr int kPanelSrcCopyMax = 254;

int PanelInit();
void PanelDone();
bool panelSrcSet(const char* name, const char* text);
int panelSrcFind(const char* name, char* out);

// The panel layer's trace channel while it is open (PanelInit to
// PanelDone), else null.
struct TraceObj;
TraceObj* panelTraceChannel();
