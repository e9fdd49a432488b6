// The texts of help requests: context texts and HTML Help page names.
//
// A context text is a plain context name, or the marker "\file:\" (found
// anywhere, in any case; what stands before it is ignored) followed by a
// help file name and optionally "," and a context name.  Blanks and tabs
// around the parts are dropped.  helpParseContext (text, file, context)
// fills the outputs that are given with the parts the text names (a part
// that is empty after trimming is not named) and leaves the others
// untouched; a null text names nothing.  It answers 0.
//
// helpPageName (topic, context): the page of a topic in a compiled HTML
// help file, "T<topic>.htm", or "T<topic>_CONTEXT_<context>.htm" with a
// non-empty context name.
#pragma once

#include <cstdint>
#include <string>

int helpParseContext(const char* text, std::string* file, std::string* context);
std::string helpPageName(int32_t topic, const std::string& context);
