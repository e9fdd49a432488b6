// The writer of the XML dictionary format: one FmtTableElement becomes one
// document, appended to a UTF-16 text whose lines end in '\n' (the text file
// that receives it writes CR LF).  The declaration names the encoding of the
// code-page option (cpoption.h): UTF-8 for a negative option, CP866 for one
// without a row.  Every attribute is always written, in a fixed order and
// indentation.  A text that cannot be escaped or a type code without a name
// throws std::runtime_error with the OEM message; the text is then partly
// written and must be discarded.
#pragma once

#include <string>

#include "fmttable.h"

void xmlWriteDocument(std::u16string& out, const FmtTableElement& table, int cpOption);
void xmlWriteField(std::u16string& out, const FmtFieldElement& field);
void xmlWriteKey(std::u16string& out, const FmtKeyElement& key);
void xmlWriteSegment(std::u16string& out, const FmtSegmentElement& segment);
