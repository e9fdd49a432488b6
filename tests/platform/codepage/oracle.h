// Independent answers for the code-page tests: glibc iconv and Python's
// codecs, asked at test time.
#pragma once

#include <string>
#include <vector>

namespace oracle {

// The UTF-16 of bytes in an iconv charset; false when iconv refuses them.
bool iconvToUtf16(const std::string& charset, const std::string& bytes, std::u16string* out);
// The bytes of UTF-16 text in an iconv charset; false when iconv refuses it.
bool iconvFromUtf16(const std::string& charset, const std::u16string& text, std::string* out);
// Runs a Python program and returns each line of its output as numbers
// (whitespace separated, any base Python's int(x, 0) reads).  The program
// may call one(text, codec, keep): the single byte of text in the codec, or
// keep when the codec cannot hold it in one byte.
std::vector<std::vector<long>> python(const std::string& program);

}  // namespace oracle
