// Parsing and wiping of connection texts.
#include "ktdconntext.h"

#include <string.h>

#include <cctype>

namespace {

// Splits a connection text into a map of keys and values, moving one position from part to part,
// and erases such texts. For DSN = a;Password="x;""y" it stores a under dsn, then x;"y under
// password, as a ';' inside quotes does not end the part.
size_t skipBlanks(std::string_view text, size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  return pos;
}

std::string_view trimRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Reads the quoted value that starts after the opening quote at pos; npos
// when the closing quote is missing.
size_t readQuoted(std::string_view text, size_t pos, std::string& value) {
  for (;;) {
    size_t quote = text.find('"', pos);
    if (quote == std::string_view::npos) return quote;
    value.append(text.substr(pos, quote - pos));
    if (quote + 1 < text.size() && text[quote + 1] == '"') {
      value += '"';
      pos = quote + 2;
      continue;
    }
    return quote + 1;
  }
}

}  // namespace

KtdConnMap ktdParseConnText(std::string_view text) {
  KtdConnMap map;
  if (text.find('=') == std::string_view::npos) {
    map.emplace("", std::string(text));
    return map;
  }
  size_t pos = 0;
  for (;;) {
    pos = skipBlanks(text, pos);
    size_t eq = text.find('=', pos);
    if (eq == std::string_view::npos) break;
    std::string key = lower(trimRight(text.substr(pos, eq - pos)));
    pos = skipBlanks(text, eq + 1);
    std::string value;
    size_t end;  // the ';' that ends the part, or npos at the end of the text
    if (pos < text.size() && text[pos] == '"') {
      size_t after = readQuoted(text, pos + 1, value);
      if (after == std::string_view::npos) {
        ktdWipe(value);
        break;
      }
      // Text between the closing quote and the next ';' is ignored.
      end = text.find(';', after);
    } else {
      end = text.find(';', pos);
      std::string_view raw = text.substr(pos, end == std::string_view::npos ? end : end - pos);
      // The last part, with no ';' after it, keeps its trailing blanks.
      value = end == std::string_view::npos ? raw : trimRight(raw);
    }
    // try_emplace() leaves value unmoved when the key exists, so the rejected duplicate is still
    // there to be wiped.
    if (!map.try_emplace(std::move(key), std::move(value)).second) ktdWipe(value);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return map;
}

void ktdWipe(std::string& text) {
  // explicit_bzero() is not optimised away as a dead store, and it must run before clear() sets
  // the size to 0.
  explicit_bzero(text.data(), text.size());
  text.clear();
}

void ktdWipe(KtdConnMap& map) {
  // map.clear() alone would release the strings without overwriting them.
  for (auto& entry : map) ktdWipe(entry.second);
  map.clear();
}
