// Writing one dictionary table to one XML file.  The document is made
// completely in memory before the file is opened, so a table that fails
// leaves no new file (an existing file keeps its previous content).  The
// file is written in the TextEncoding of the code-page option: a byte-order
// mark for the UTF encodings, none for the 8-bit ones, CR LF line ends.
// Texts reach the file through the OEM code page: a table holding a text
// that the code page cannot hold fails, naming the attribute and the element,
// instead of being written with substitutes.  The file is written with one
// call for the whole document (exportbytes.h).  A target that exists and is
// not a regular file (a FIFO, a device) fails the table.  Failures throw
// std::runtime_error with the protocol text.
#pragma once

#include <string>

#include "exportbytes.h"
#include "fmttable.h"

// The file of a table: in directory mode "<dir>/<name>.xml", else the XML
// path itself.  A name that is empty, "." or "..", or holds '/' or '\',
// fails instead of reaching outside the directory.
std::string exportTargetPath(const FmtTableElement& table, const std::string& xmlPath,
                             bool directoryMode);
// Writes the file whole in the encoder's encoding and returns its bytes.
std::string exportWriteDocument(const FmtTableElement& table, const std::string& target,
                                const CExportEncoder& encoder);
