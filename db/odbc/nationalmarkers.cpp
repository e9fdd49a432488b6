// Wrapping national text parameter markers in to_char(), so that the
// database compares such parameters in its national character set.  The
// scanner skips literals in single quotes, "--" line comments and /* */
// block comments; positional (?) and named (:name) markers count alike.
#include <sqlext.h>

#include <cstring>

#include "command.h"

namespace {

bool endsName(char c) {
  return std::strchr(" \t\r\n,;().<>=!:+-*/%|\\#$^&~[]{}?", c) != nullptr && c != '\0';
}

// Only input parameters of type SQL_WVARCHAR with a client length below 2000 qualify: 1999 is
// wrapped, 2000 is not. Ordinal 0 stands for no marker.
bool wrapsNational(const OdbcBinding& b) {
  return b.ordinal != 0 && b.sqlType == SQL_WVARCHAR && b.ioType == SQL_PARAM_INPUT &&
         b.clientLength < 2000;
}

}  // namespace

bool KTDCommandO::HasNationalParams(int32_t accessorId) const {
  auto range = bindings_.equal_range(accessorId);
  for (auto it = range.first; it != range.second; ++it)
    if (wrapsNational(it->second)) return true;
  return false;
}

// Returns text with each qualifying marker wrapped, matching markers to bindings by position. With
// ordinals 1 and 2 national, "a = ? and b = :x" becomes "a = to_char(?) and b = to_char(:x)".
std::string KTDCommandO::WrapNationalParams(int32_t accessorId, const std::string& text) const {
  if (!HasNationalParams(accessorId)) return text;
  std::vector<bool> wrap;
  auto range = bindings_.equal_range(accessorId);
  for (auto it = range.first; it != range.second; ++it) {
    const OdbcBinding& b = it->second;
    if (b.ordinal == 0) continue;
    if (wrap.size() < b.ordinal) wrap.resize(b.ordinal, false);
    // Ordinals count from 1, so ordinal 3 sets wrap[2]; gaps between ordinals stay false.
    wrap[b.ordinal - 1] = wrapsNational(b);
  }

  std::string s = text;
  bool inQuote = false;
  // Scanner states. line: dashes seen in a row, 2 being inside a comment. block: 1 after a slash,
  // 2 inside a comment, 3 after a star in it. name: 0 outside a marker, 1 just after the colon, 2
  // or more within the name.
  int line = 0, block = 0, name = 0;
  size_t n = 0, nameStart = 0;
  const char* const kOpen = "to_char(";
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (block <= 1) {
      if (line < 2 && c == '\'') inQuote = !inQuote;
      if (inQuote) continue;
    }
    if (block <= 1) {
      if (line == 2) {
        if (c == '\n') line = 0;
        continue;
      }
      if (c == '-')
        ++line;
      else
        line = 0;
      if (line == 2) continue;
    }
    if (block == 0) {
      if (c == '/') block = 1;
    } else if (block == 1) {
      if (c == '*') {
        block = 2;
        continue;
      }
      if (c != '/') block = 0;
    } else if (block == 2) {
      if (c == '*') block = 3;
      continue;
    } else {
      if (c == '/')
        block = 0;
      else if (c != '*')
        block = 2;
      if (block != 0) continue;
      continue;
    }
    if (name == 0) {
      if (c == '?') {
        if (n < wrap.size()) {
          if (wrap[n]) {
            // The closing bracket goes in first, so that i is still the marker's position for the
            // second insert. The marker then sits at i + 8 and the bracket at i + 9, where i is
            // moved, so the inserted text is not scanned again.
            s.insert(i + 1, ")");
            s.insert(i, kOpen);
            i += std::strlen(kOpen) + 1;
          }
          ++n;
        }
      } else if (c == ':') {
        name = 1;
        nameStart = i;
      }
    } else if (name == 1) {
      // ":=" is an assignment, not a marker, so it does not use up a position in wrap.
      name = c == '=' ? 0 : 2;
    } else if (endsName(c)) {
      if (n < wrap.size()) {
        if (wrap[n]) {
          s.insert(i, ")");
          s.insert(nameStart, kOpen);
          i += std::strlen(kOpen) + 1;
        }
        ++n;
      }
      name = 0;
    } else {
      ++name;
    }
  }
  // A named marker that ends the text has no closing character to trigger the wrap in the loop, so
  // it is finished here. A lone colon leaves name at 1 and is passed over.
  if (name >= 2 && !inQuote && line < 2 && block < 2 && n < wrap.size() && wrap[n]) {
    s.insert(nameStart, kOpen);
    s += ")";
  }
  return s;
}
