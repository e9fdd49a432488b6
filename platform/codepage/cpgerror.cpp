/*
 * Passes the error code through errno, so a later library call may overwrite it.
 */
#include "codepage/cpgerror.h"

#include <cerrno>

uint32_t cpgLastError() { return static_cast<uint32_t>(errno); }
void cpgSetLastError(uint32_t code) { errno = static_cast<int>(code); }
