// condemo's document commands of search, replace, templates, rows, the
// lexer, the hex views and the clipboard (see demodoc.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ktexception.h"
#include "demoargs.h"
#include "demodoc.h"
#include "edit/doc/docclip.h"
#include "edit/doc/docedit.h"
#include "edit/doc/docformat.h"
#include "edit/doc/doclines.h"
#include "edit/doc/docsearch.h"
#include "edit/doc/textdoc.h"
#include "files/fssysname.h"

namespace {

// Starts false; winclip sets it and no command here clears it, so the redirection lasts for the
// rest of the process.
bool clipboardOn = false;
// Kept between commands because replace stores the count without printing it and a later replaced
// prints it; 0 before the first replace.
int32_t lastCount = 0;

// Attributes 1 to 8 for the eight syntax colours: a column's digit is its
// colour index.
constexpr uint8_t kColours[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// Printed in hex by row, so a marked block shows up as "span FIRST END 70".
constexpr uint8_t kBlockAttr = 0x70;

// Strips one pair of single quotes, which lets a word be empty or carry spaces at its ends. A lone
// quote is too short to be a pair and stays as it is.
std::string unquoted(const std::string& word) {
  if (word.size() >= 2 && word.front() == '\'' && word.back() == '\'')
    return word.substr(1, word.size() - 2);
  return word;
}

// Every text argument that reaches the document goes through here. A failed conversion becomes a
// DemoUsage naming the word.
std::string inDoc(TextDoc* doc, const std::string& utf8) {
  try {
    return fsUtf8ToCp(unquoted(utf8), doc->codePage);
  } catch (const KTException&) {
    throw DemoUsage("text outside the document's code page: " + utf8);
  }
}

// The way back for printing. Bytes that don't convert are returned raw instead of throwing, so a
// row cut through a character still prints.
std::string outOf(TextDoc* doc, const std::string& bytes) {
  try {
    return fsCpToUtf8(bytes, doc->codePage);
  } catch (const KTException&) {
    return bytes;
  }
}

const SyntaxTable* tableOf(const std::string& word) {
  if (word == "mac") return &synMacTable;
  if (word == "c") return &synCTable;
  throw DemoUsage("no such language: " + word);
}

// A colour string as digits (the colour index), '.' where the row's own
// attribute stays.
std::string colourDigits(const char* colours, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    const auto a = static_cast<uint8_t>(colours[i]);
    // Attribute 1 gives '0' and 8 gives '7'; 0, 17 or any other value gives '.'. The cast to
    // uint8_t keeps bytes of 0x80 and up from turning negative where char is signed.
    out += a >= 1 && a <= 8 ? static_cast<char>('0' + a - 1) : '.';
  }
  return out;
}

// Both bounds are inclusive, and they are checked on the long before it is narrowed to int32_t.
int32_t number(const std::string& word, long low, long high) {
  const long v = demoNumber(word);
  if (v < low || v > high) throw DemoUsage("out of range: " + word);
  return static_cast<int32_t>(v);
}

// Answers false when the command is not its own, so that the caller goes on looking; *ok is set
// only when it answers true.
bool clipCommand(TextDoc* doc, const std::string& op, bool* ok) {
  const bool clipOp = op == "clipcopy" || op == "clippaste";
  const bool redirected = clipboardOn && (op == "copy" || op == "cut" || op == "paste" ||
                                          op == "colcopy" || op == "colpaste");
  if (!clipOp && !redirected) return false;
  // Only clipcopy and clippaste can get here with the clipboard off, since the redirected names
  // already require it on.
  if (!clipboardOn) throw DemoUsage(op + " needs winclip first");
  // For cut the && order matters: the block is deleted only after the copy succeeded, so a failed
  // copy loses no text.
  if (op == "clipcopy" || op == "copy" || op == "cut") {
    *ok = docCopyToClipboard(doc) == 0 && (op != "cut" || docDeleteBlock(doc) == 0);
  } else if (op == "colcopy") {
    *ok = docCopyColumnsToClipboard(doc) == 0;
  } else {
    // paste, colpaste and clippaste all end here with the same call; the line count is taken but
    // not printed.
    int lines = 0;
    *ok = docPasteFromClipboard(doc, &lines) == 0;
  }
  return true;
}

}  // namespace

// The vector must hold at least the command word, as w[0] is read unchecked. *ok is set to true
// first, so only a failing command has to change it. A known name with the wrong number of words
// falls through to false like an unknown one.
bool demoDocView(TextDoc* doc, const std::vector<std::string>& w, bool* ok) {
  const std::string& op = w[0];
  *ok = true;
  if (op == "winclip" && w.size() == 1) {
    clipboardOn = true;
    return true;
  }
  if (w.size() == 1 && clipCommand(doc, op, ok)) return true;
  if (op == "find" && w.size() >= 2) {
    uint8_t flags = 0;
    std::string text;
    // Options may stand anywhere among the words, and the rest are joined by one space: "find a
    // --case b" looks for "a b" with the case flag.
    for (size_t i = 1; i < w.size(); ++i) {
      if (w[i] == "--case") {
        flags |= kSearchCase;
      } else if (w[i] == "--word") {
        flags |= kSearchWords;
      } else {
        if (!text.empty()) text += ' ';
        text += w[i];
      }
    }
    if (docFindText(doc, inDoc(doc, text).c_str(), flags, 0, doc->codePage))
      std::printf("%d %d\n", doc->line, doc->column);
    else
      std::printf("not found\n");
    return true;
  }
  if (op == "replace" && (w.size() == 3 || w.size() == 2)) {
    // With only two words the replacement is empty, so the matches are deleted.
    const std::string b = w.size() == 3 ? inDoc(doc, w[2]) : std::string();
    docReplaceText(doc, inDoc(doc, w[1]).c_str(), b.c_str(), 0, kWalkBlock | kWalkFromStart,
                   doc->codePage, &lastCount);
    return true;
  }
  if (op == "replaced" && w.size() == 1) {
    std::printf("%d\n", lastCount);
    return true;
  }
  if (op == "template" && w.size() == 3) {
    *ok = docInsertTemplate(doc, unquoted(w[1]).c_str(), inDoc(doc, w[2]).c_str()) == 0;
    return true;
  }
  if (op == "tags" && w.size() == 2) {
    std::vector<DocTag> tags;
    docTagLines(doc, inDoc(doc, w[1]).c_str(), false, &tags);
    for (const auto& t : tags)
      std::printf("%s|%s|%s\n", outOf(doc, t.name).c_str(), outOf(doc, t.file).c_str(),
                  outOf(doc, t.search).c_str());
    return true;
  }
  if (op == "row" && (w.size() == 4 || w.size() == 5)) {
    const int32_t line = number(w[1], 0, INT32_MAX), left = number(w[2], 0, docMaxLine),
                  width = number(w[3], 1, docMaxLine);
    // Set up only when a language is given; without one a null pointer goes to docFormatText and
    // no colour line is printed.
    LexState lex;
    if (w.size() == 5) lexSetUp(&lex, tableOf(w[4]), kColours, doc->codePage);
    int32_t start = 0;
    // Any answer but the requested line number counts as "no such line": the command is recognised
    // but fails.
    if (docLineToOffset(doc, line, &start) != line) {
      *ok = false;
      return true;
    }
    // The position has to be at the start of the line before formatting, so this command moves the
    // document's cursor.
    docSetPos(doc, start);
    int spans = 0;
    ConSpan span[1];
    // The row's text is left in the shared docLineBuf and n is its length, so it must be printed
    // before another row is formatted.
    const int n = docFormatText(doc, left, width, line, &spans, span, kBlockAttr,
                                w.size() == 5 ? &lex : nullptr);
    std::printf("%s\n", outOf(doc, std::string(docLineBuf, static_cast<size_t>(n))).c_str());
    for (int i = 0; i < spans; ++i)
      std::printf("span %d %d %02X\n", span[i].first, span[i].end, span[i].attr);
    if (w.size() == 5) std::printf("%s\n", colourDigits(docRowColours(), n).c_str());
    return true;
  }
  if ((op == "hexrow" || op == "rawrow") && w.size() == 3) {
    docSetPos(doc, number(w[1], 0, INT32_MAX));
    int spans = 0;
    const int32_t width = number(w[2], 1, docMaxLine);
    // No span array and no lexer are passed, so only the row's text is printed.
    const int n = op == "hexrow" ? docFormatHexDump(doc, 0, width, -1, &spans, nullptr, 0, nullptr)
                                 : docFormatHexRaw(doc, 0, width, -1, &spans, nullptr, 0, nullptr);
    std::printf("%s\n", outOf(doc, std::string(docLineBuf, static_cast<size_t>(n))).c_str());
    return true;
  }
  if (op == "lex" && w.size() >= 3) {
    std::string text;
    // There are no options here, so a word such as "--case" is lexed as text.
    for (size_t i = 2; i < w.size(); ++i) text += (i > 2 ? " " : "") + w[i];
    text = inDoc(doc, text);
    LexState lex;
    lexSetUp(&lex, tableOf(w[1]), kColours, doc->codePage);
    // The fill value 17 lies outside 1 to 8, so a column the lexer leaves alone prints as '.'. The
    // buffer has one byte more than the text.
    std::string colours(text.size() + 1, static_cast<char>(17));
    for (size_t i = 0; i < text.size(); ++i)
      lexFeed(&lex, static_cast<unsigned char>(text[i]), static_cast<int>(i), 0,
              static_cast<int>(text.size()), colours.data());
    // After the last byte, -1 is fed at the column just past the text, and only then are the
    // colours read.
    lexFeed(&lex, -1, static_cast<int>(text.size()), 0, static_cast<int>(text.size()),
            colours.data());
    std::printf("%s\n", colourDigits(colours.data(), static_cast<int>(text.size())).c_str());
    return true;
  }
  return false;
}
