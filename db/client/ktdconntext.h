// Connection texts: the parser of "key=value;..." strings and the wiping of
// texts that may hold a password.
//
// A text without '=' is one entry under the empty key.  Otherwise each part
// is key '=' value ';': blanks (spaces only) around keys and values are
// dropped, keys are lower-cased, a value in double quotes runs to the closing
// quote with "" standing for one quote, and the first value of a key wins.
// An unterminated quoted value ends the parsing and its key is dropped.
#pragma once

#include <map>
#include <string>
#include <string_view>

using KtdConnMap = std::map<std::string, std::string>;

KtdConnMap ktdParseConnText(std::string_view text);

// Overwrites the text's bytes before it is emptied.
void ktdWipe(std::string& text);
void ktdWipe(KtdConnMap& map);
