/*
 * Keeps two process-wide tables of picture texts, one indexed by the key in a field's picture and
 * one by value type. The field functions parse the picture anew at each call, so a changed
 * template shows at the next lookup. Indexes are checked before a table is touched.
 */
#include "ui/format/fmttemplates.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr int kKeys = 100;
constexpr int kTypes = 25;

struct KeyedTemplate {
  std::string text;
  int16_t width = 0;
};

KeyedTemplate* keyed() {
  static KeyedTemplate templates[kKeys] = {{}, {"", 20}, {"", 9}};
  return templates;
}

std::string* byType() {
  static std::string templates[kTypes];
  return templates;
}

// The pointer leads into the table's own string, so it holds only until that template is set
// again.
const char* textOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

bool fmtTemplateSet(int key, const char* text) {
  if (key < 0 || key >= kKeys) return false;
  keyed()[key].text = text ? text : "";
  return true;
}

int fmtTemplateSetWidth(int key, int width) {
  if (key < 0 || key >= kKeys) return 0;
  const int before = keyed()[key].width;
  keyed()[key].width = static_cast<int16_t>(width);
  return before;
}

int fmtTemplateKey(const char* picture) {
  const char* at = picture ? std::strstr(picture, "/w") : nullptr;
  if (!at || !std::isdigit(static_cast<unsigned char>(at[2]))) return -1;
  int key = 0;
  for (at += 2; std::isdigit(static_cast<unsigned char>(*at)); ++at) {
    key = key * 10 + (*at - '0');
    // The first "/w" alone counts: "/w7" and "/w07" give 7, "/w100" gives -1 at its third digit.
    // Leaving the loop here also keeps a long run of digits from overflowing key.
    if (key >= kKeys) return -1;
  }
  return key;
}

const char* fieldFormatByKey(const PanelField* field) {
  const int key = fmtTemplateKey(field->picture);
  return key < 0 ? nullptr : textOrNull(keyed()[key].text);
}

int fieldDisplayWidth(const PanelField* field) {
  const int key = fmtTemplateKey(field->picture);
  // A key whose width was not set gives 0, not the field's own width.
  return key < 0 ? field->width : keyed()[key].width;
}

bool typeTemplateSet(int valueType, const char* text) {
  if (valueType < 0 || valueType >= kTypes) return false;
  byType()[valueType] = text ? text : "";
  return true;
}

const char* typeTemplate(int valueType) {
  return valueType < 0 || valueType >= kTypes ? nullptr : textOrNull(byType()[valueType]);
}

const char* fieldFormatByType(const PanelField* field) { return typeTemplate(field->valueType); }
