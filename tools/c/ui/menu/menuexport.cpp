/*
 * Writes a menu as source text. menuExportBody loads the body, has menuExportText build the whole
 * text in memory and only then opens the output file, so a body that is refused leaves an existing
 * file untouched. items calls itself for each pop-up and closes it with END.
 */
#include "ui/menu/menuexport.h"

#include <cstdio>

#include "console/msgbox.h"
#include "files/fsapi.h"
#include "ui/menu/menubody.h"
#include "ui/res/reslib.h"

namespace {

void quoted(std::string& out, const char* text) {
  out += '"';
  for (const char* c = text; *c; ++c) {
    // A quote inside the text gets a backslash, so that it does not end the string early.
    if (*c == '"') out += '\\';
    out += *c;
  }
  out += '"';
}

// ", " then the quoted hint unless it is empty.
void hintPart(std::string& out, const char* hint) {
  // The comma is written even without a hint, which keeps the later numbers in their places: ITEM
  // "Open", 12, , 0.
  out += ", ";
  if (hint && *hint) quoted(out, hint);
}

void items(std::string& out, const MenuItem* list, std::size_t count, std::size_t depth,
           int version) {
  for (std::size_t i = 0; i < count; ++i) {
    const MenuItem& item = list[i];
    const std::string indent(3 * depth, ' ');
    out += indent;
    // Compares addresses, not characters, so an item that merely has the same text is not taken
    // for a separator.
    if (item.text == kMenuSeparatorText) {
      out += "DELIM\n";
    } else if (item.subCount > 0) {
      out += "POPUP ";
      quoted(out, item.text);
      hintPart(out, item.hint);
      out += ", " + std::to_string(item.helpId) + "\n";
      items(out, item.subItems, item.subCount, depth + 1, version);
      out += indent + "END\n";
    } else {
      out += "ITEM ";
      quoted(out, item.text);
      out += ", " + std::to_string(item.command);
      hintPart(out, item.hint);
      out += ", " + std::to_string(item.helpId);
      // Both words are written when either is non-zero, so a lone B still comes second, after a 0.
      if (version >= 2 && (item.wordA != 0 || item.wordB != 0))
        out += ", " + std::to_string(item.wordA) + ", " + std::to_string(item.wordB);
      out += "\n";
    }
  }
}

}  // namespace

std::string menuExportText(const LoadedMenu* loaded, int version) {
  std::string out = "MENU ";
  out += loaded->resourceName ? loaded->resourceName : "";
  if (loaded->title) out += std::string(", \"") + loaded->title + "\"";
  out += "\n";
  items(out, loadedMenuItems(loaded), loaded->topCount, 1, version);
  out += "END\n";
  return out;
}

int menuExportBody(const char* outputPath, const char* name, const uint8_t* body, std::size_t size,
                   int version) {
  LoadedMenu* loaded = nullptr;
  // On failure nothing was built, so there is nothing to free.
  if (const int code = menuBodyRead(body, size, version, name, &loaded); code != 0) {
    resLibError(code, name);
    return -1;
  }
  const std::string text = menuExportText(loaded, version);
  // The text holds its own copies of the strings, so the menu can go before the file is opened.
  menuFree(loaded);
  FILE* out = fsFopen(outputPath, "wb");
  if (!out) {
    msgBoxf(1, "Error open file|%s", outputPath);
    return -1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fclose comes first in the test, so the file is closed even after a short write, and an error
  // while flushing also gives -1.
  return std::fclose(out) == 0 && written ? 0 : -1;
}
