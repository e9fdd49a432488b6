// The lines of a text file for a list: each line (up to its LF, CRs before
// the LF dropped) cut into pieces of at most maxPiece bytes, each piece an
// entry with the CRs and LFs at its end removed; an empty line is one empty
// entry.  The file is only read, and only when it is a regular file (a FIFO
// or a device is never waited on).  False when it cannot be opened (the
// list stays empty).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

bool dlgReadPieces(const std::string& path, std::size_t maxPiece, std::vector<std::string>& pieces);
