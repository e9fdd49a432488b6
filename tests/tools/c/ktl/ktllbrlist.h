// Structure libraries for the test host from a text list, standing for
// the host's panel libraries: lines "LIB NAME", "STRUCT NAME" (in the
// last LIB) and "FIELD NAME TYPE LEN [DEC]" (in the last STRUCT; TYPE a
// dictionary field type number), blank lines and "#" comments.
//
// ktlLbrListLoad reads the file (false, with a message on stderr, for a
// line it cannot take).  ktlLbrListAnswer answers the library messages:
// 127 the list file's directory as the library path; 66 a handle for the
// LIB whose name is the requested file's name without directory and
// extension (any case), else status 12; 67 nothing; 166 the structure's
// fields with decimals when one of them gives DEC (answer 1), else 0; 68
// the fields without decimals; 69 and 167 free the list; a structure the
// library lacks is status 4.  Other codes answer -1 (not answered here).
#pragma once

#include <string>

bool ktlLbrListLoad(const std::string& path);
int ktlLbrListAnswer(int code, void* data);
