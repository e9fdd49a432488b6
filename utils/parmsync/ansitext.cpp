/*
 * Wraps cpgRecode for the two directions between UTF-8 and CP1251.
 */
#include "ansitext.h"

#include "codepage/cpgconvert.h"
#include "codepage/cpgtext.h"

std::string AnsiText(std::string_view utf8) { return cpgRecode(utf8, CPG_CP_UTF8, 1251); }

std::string Utf8Text(std::string_view ansi) { return cpgRecode(ansi, 1251, CPG_CP_UTF8); }
