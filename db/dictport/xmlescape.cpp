/*
 * Builds the escaped copy in one pass over the UTF-16 units. A refused unit ends the call by
 * exception, so the caller gets a complete result or none.
 */
#include "xmlescape.h"

#include <stdexcept>

#include "fmttext.h"
#include "money/cp866lit.h"

std::u16string xmlEscape(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    switch (c) {
      case u'\t':
        out += u"&#x9;";
        break;
      case u'\n':
        out += u"&#xA;";
        break;
      case u'\r':
        out += u"&#xD;";
        break;
      case u'"':
        out += u"&quot;";
        break;
      case u'&':
        out += u"&amp;";
        break;
      case u'\'':
        out += u"&apos;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      default:
        // Tab, line feed and carriage return were taken by their cases above. U+0001 as the third
        // unit is reported at position 2.
        if (c < 0x20)
          throw std::runtime_error(cp866Lit("Недопустимый символ XML в позиции ").data() +
                                   std::to_string(i) + cp866Lit(" в строке ").data() +
                                   wideToNarrow(text));
        out += c;
    }
  }
  return out;
}
