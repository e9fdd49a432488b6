// The bytes of an exported file, made in one pass over the whole document:
// the OEM text encoded exactly as the text file writes it in the file
// encoding of the code-page option (the byte-order mark of the UTF
// encodings first; every line end, CR, LF, CR LF or LF CR, as CR LF).  The
// text ends at its first NUL, as the text file's "%s" takes it.  Each byte
// is converted as the text file converts a single character, through a
// table made once per document, so the result is byte for byte what the
// text file would have written.
#pragma once

#include <string>
#include <string_view>

// False when a character has no form in the encoding; bytes then holds what
// the text file would have written before it stopped.
bool exportEncode(std::string_view oemText, int cpOption, std::string& bytes);
