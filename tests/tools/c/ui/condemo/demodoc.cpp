/*
 * Opens one text document and runs the remaining arguments on it as commands, in order, until one
 * fails. runOne handles storing, reading and saving and passes the rest to runEdit, which offers
 * each command to demoDocView first. The commands share the TextDoc, so the cursor, block and
 * flags left by one are what the next one starts from. A command that could not be done returns
 * false and sets the exit status; one that is wrongly written throws DemoUsage.
 */
#include "demodoc.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ktexception.h"
#include "demoargs.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"
#include "edit/doc/textdoc.h"
#include "files/fssysname.h"
#include "textfile/unifileapi.h"

namespace {

constexpr int kWindow = 16384;

// A word starting with a digit is taken as a number from 0 to 6, any other as a name.
TextEncoding encodingOf(const std::string& word) {
  if (!word.empty() && word[0] >= '0' && word[0] <= '9') {
    const long e = demoNumber(word);
    if (e < 0 || e > 6) throw DemoUsage("no such encoding: " + word);
    return static_cast<TextEncoding>(e);
  }
  const TextEncoding e = uniFileEncodingByName(word.c_str());
  // The name lookup answers 0 both for "ktoem" and for a name it does not know, so 0 is accepted
  // for that word alone.
  if (e == 0 && word != "ktoem") throw DemoUsage("no such encoding: " + word);
  return e;
}

// Turns \r, \n and \t into their control characters. Any other character after a backslash stands
// for itself, so a doubled backslash gives one, and a single backslash at the very end is kept.
std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned: a negative char would index outside the digits. 0xE1 gives
  // "e1".
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

int32_t offsetOf(const std::string& word) {
  const long v = demoNumber(word);
  if (v < 0 || v > INT32_MAX) throw DemoUsage("not an offset: " + word);
  return static_cast<int32_t>(v);
}

// Bytes that cannot be converted are returned as they are, so one bad line does not end a listing.
std::string utf8Of(TextDoc* doc, const std::string& bytes) {
  try {
    return fsCpToUtf8(bytes, doc->codePage);
  } catch (const KTException&) {
    return bytes;
  }
}

// Takes the text from the raw command and not from its words, so that inner and leading spaces
// survive. Just one separator is skipped: "type  a b", with two spaces after type, inserts " a b".
// A command that ends right after op gives an empty text.
std::string insertedText(TextDoc* doc, const std::string& cmd, const std::string& op) {
  const size_t at = cmd.find(op) + op.size() + 1;
  const std::string text = at <= cmd.size() ? cmd.substr(at) : std::string();
  try {
    return unescape(fsUtf8ToCp(text, doc->codePage));
  } catch (const KTException&) {
    throw DemoUsage("text outside the document's code page: " + text);
  }
}

// The line, cursor, block, scrap and undo commands.
bool runEdit(TextDoc* doc, const std::vector<std::string>& w, const std::string& cmd) {
  const std::string& op = w[0];
  // True from demoDocView means that the command was its own, and ok then holds the outcome.
  if (bool ok = false; demoDocView(doc, w, &ok)) return ok;
  if (op == "count" && w.size() == 1) {
    // Asks for the highest possible line number before lineCount is read, so that the count covers
    // the document to its end.
    if (docLineToOffset(doc, INT32_MAX, nullptr) < 0) return false;
    std::printf("%d\n", doc->lineCount + 1);
    return true;
  }
  if (op == "goto" && w.size() == 3)
    return docGoto(doc, static_cast<int32_t>(demoNumber(w[1])),
                   static_cast<int32_t>(demoNumber(w[2]))) == 0;
  if (op == "pos" && w.size() == 1) {
    std::printf("%d %d %d %d %d\n", doc->line, doc->column, doc->virtualLines, doc->virtualColumns,
                doc->cursorOffset);
    return true;
  }
  if (op == "type" && w.size() >= 2) {
    const std::string bytes = insertedText(doc, cmd, op);
    return docInsertText(doc, bytes.data(), static_cast<int32_t>(bytes.size())) == 0;
  }
  if (op == "delc" && w.size() == 2) return docDeleteText(doc, offsetOf(w[1])) >= 0;
  if (op == "block" && w.size() == 6) {
    const long mode = demoNumber(w[1]);
    if (mode < 0 || mode > 4) throw DemoUsage("no such block mode: " + w[1]);
    // The old block is dropped before the cursor goes to the first corner. The new block begins
    // there, and the last docGoto carries it to the opposite corner. In byte mode the ends are
    // instead stored directly as offsets, from the second and fourth parameter, without a second
    // move.
    doc->blockMode = 0;
    if (docGoto(doc, offsetOf(w[2]), offsetOf(w[3])) != 0) return false;
    docBeginBlock(doc, static_cast<int>(mode));
    if (mode == kBlockBytes) {
      doc->blockCorners[4] = offsetOf(w[2]);
      doc->blockCorners[5] = offsetOf(w[4]);
      return true;
    }
    return docGoto(doc, offsetOf(w[4]), offsetOf(w[5])) == 0;
  }
  if (w.size() == 1) {
    // 1 stands for "no such word here" and lets control go on to the commands below. Otherwise 0
    // is success and other values are failure.
    int answer = 1;
    if (op == "copy") answer = docCopyToScrap(doc);
    if (op == "cut") answer = docCutToScrap(doc);
    if (op == "paste") answer = docPasteScrap(doc);
    if (op == "colcopy") answer = docCopyColumnsToScrap(doc);
    if (op == "colpaste") answer = docPasteColumns(doc);
    if (op == "coldel") answer = docDeleteColumns(doc);
    if (op == "indent") answer = docIndentBlock(doc);
    if (op == "unindent") answer = docUnindentBlock(doc);
    if (op == "undo") answer = docUndo(doc);
    if (answer != 1) return answer == 0;
  }
  if (op == "journal" && w.size() == 1) {
    if (!doc->journal) return false;
    const int32_t len = docLength(doc->journal);
    std::string all(static_cast<size_t>(len), '\0');
    if (docReadAt(doc->journal, 0, all.data(), len) != len) return false;
    // Records from the end backwards: a deletion's text stands before its
    // record.
    std::vector<std::string> lines;
    // Going forward, a deletion's text could not be told from a record. Going back, each step
    // gives up one record and, for kind 1, also the value bytes before it: a deletion of 3 bytes
    // moves end back by kJournalRecord + 3.
    for (int32_t end = len; end >= kJournalRecord;) {
      const auto* r = reinterpret_cast<const unsigned char*>(all.data() + end - kJournalRecord);
      // The numbers are stored low byte first. The top byte is widened to unsigned before the
      // shift, because shifting it as an int could run into the sign bit.
      const int32_t line =
          static_cast<int32_t>(r[3] | r[4] << 8 | r[5] << 16 | uint32_t{r[6]} << 24);
      const int32_t value =
          static_cast<int32_t>(r[7] | r[8] << 8 | r[9] << 16 | uint32_t{r[10]} << 24);
      std::string text;
      end -= kJournalRecord;
      if (r[0] == 1 && value <= end) {
        text = " " + hex(all.substr(static_cast<size_t>(end - value), static_cast<size_t>(value)));
        end -= value;
      }
      lines.push_back(std::to_string(r[0]) + " " + std::to_string(r[1] | r[2] << 8) + " " +
                      std::to_string(line) + " " + std::to_string(value) + text);
    }
    // The lines were gathered newest first, so they are printed in reverse, in the order of
    // writing.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) std::printf("%s\n", it->c_str());
    return true;
  }
  if (op == "scrapsave" && w.size() == 2) return docScrapSave(w[1].c_str()) == 0;
  if (op == "scrapload" && w.size() == 2) return docScrapLoad(w[1].c_str()) == 0;
  if (op == "lines" && w.size() <= 2) {
    const int width = w.size() == 2 ? static_cast<int>(demoNumber(w[1])) : 0;
    if (w.size() == 2 && (width < 1 || width > docMaxLine)) throw DemoUsage("bad width: " + w[1]);
    docSetPos(doc, 0);
    char line[2 * docMaxLine + 2];
    for (;;) {
      int32_t length = 0, column = 0;
      int more;
      if (width > 0) {
        // A wrapped line is left in the shared docLineBuf, so it is copied out before the next
        // read.
        more = docReadWrapped(doc, 0, width, &column, &length);
        std::memcpy(line, docLineBuf, static_cast<size_t>(length));
      } else {
        // The line is read with the column and the virtual offsets at zero, and the cursor's own
        // values are put back after each read.
        const int32_t saved = doc->column, vc = doc->virtualColumns, vl = doc->virtualLines;
        doc->column = doc->virtualColumns = doc->virtualLines = 0;
        more = docReadLine(doc, line, docMaxLine, &length);
        doc->column = saved;
        doc->virtualColumns = vc;
        doc->virtualLines = vl;
      }
      // An empty rest at the end prints nothing, while a last line without a line end is still
      // printed before the loop stops.
      if (!more && length == 0) break;
      std::printf("%s\n", utf8Of(doc, std::string(line, static_cast<size_t>(length))).c_str());
      if (!more) break;
    }
    return true;
  }
  throw DemoUsage("no such document command: " + cmd);
}

// One command; false when it fails.
bool runOne(TextDoc* doc, const std::string& cmd) {
  const std::vector<std::string> w = demoWords(cmd);
  if (w.empty()) throw DemoUsage("empty document command");
  const std::string& op = w[0];
  if (op == "ins" && w.size() >= 2) {
    // Finds the offset word behind the command name and cuts the command there, so that
    // insertedText can treat the offset as its op: "ins 5 a b" becomes "5 a b" and the text is "a
    // b".
    const size_t at = cmd.find(w[1], cmd.find(op) + op.size());
    const std::string bytes = insertedText(doc, cmd.substr(at), w[1]);
    docSeek(doc, offsetOf(w[1]));
    return docStoreInsert(doc, bytes.data(), static_cast<int32_t>(bytes.size())) == 0;
  }
  if (op == "del" && w.size() == 3) {
    docSeek(doc, offsetOf(w[1]));
    int32_t gone = 0;
    return docStoreDelete(doc, offsetOf(w[2]), &gone) == 0;
  }
  if (op == "read" && w.size() == 3) {
    std::string bytes(static_cast<size_t>(offsetOf(w[2])), '\0');
    const int32_t n = docReadAt(doc, offsetOf(w[1]), bytes.data(), offsetOf(w[2]));
    if (n < 0) return false;
    // Fewer bytes than asked for may come back; only those read are printed.
    bytes.resize(static_cast<size_t>(n));
    std::printf("%s\n", hex(bytes).c_str());
    return true;
  }
  if (op == "table" && w.size() == 1) {
    std::printf("%s\n", docTableText(doc).c_str());
    return true;
  }
  if (op == "len" && w.size() == 1) {
    std::printf("%d\n", docLength(doc));
    return true;
  }
  if (op == "spill" && w.size() == 1) {
    // Marked as modified first, so that docSave finds a change even when no command has made one.
    doc->flags |= kDocModified;
    return docSave(doc, 1) == 0;
  }
  if (op == "save" && w.size() == 1) return docSave(doc, 0) == 0;
  if (op == "saveas" && w.size() == 3) return docSaveAs(doc, w[1].c_str(), encodingOf(w[2])) == 0;
  if (op == "revert" && w.size() == 1) {
    docRevert(doc);
    return true;
  }
  if (op == "reload" && w.size() == 1) {
    docReload(doc);
    return true;
  }
  return runEdit(doc, w, cmd);
}

}  // namespace

bool demoDocCommand(const std::vector<std::string>& args, int* status) {
  if (args.empty() || args[0] != "doc") return false;
  uint32_t flags = 0;
  TextEncoding encoding = 0;
  int table = 2048;
  bool journal = false;
  size_t i = 1;
  // Options have to stand before the file. The first word without "--" is the file name, and what
  // follows it is commands. An --enc or --table with nothing after it ends in the unknown-option
  // error.
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--ro") {
      flags |= kDocReadOnly;
    } else if (args[i] == "--enc" && i + 1 < args.size()) {
      encoding = encodingOf(args[++i]);
    } else if (args[i] == "--lf") {
      flags |= kDocLfEnds;
    } else if (args[i] == "--hide") {
      flags |= kDocHideComments;
    } else if (args[i] == "--journal") {
      journal = true;
    } else if (args[i] == "--table" && i + 1 < args.size()) {
      table = static_cast<int>(demoNumber(args[++i]));
    } else {
      throw DemoUsage("unknown doc option: " + args[i]);
    }
  }
  if (i >= args.size()) throw DemoUsage("doc needs a file");
  TextDoc* doc = docCreate(args[i].c_str(), kWindow, table, flags, encoding);
  if (!doc) {
    std::fprintf(stderr, "condemo: cannot open %s\n", args[i].c_str());
    *status = 1;
    // True even though the file did not open: the command was recognised, and the failure is told
    // by status.
    return true;
  }
  *status = 0;
  // Without a journal the commands still run, but the status stays 1, since nothing below sets it
  // back to 0.
  if (journal && !docNewJournal(doc, true)) *status = 1;
  for (++i; i < args.size(); ++i) {
    bool ok = false;
    try {
      ok = runOne(doc, args[i]);
    } catch (...) {
      // The document is freed here because the exception skips the docFree at the end; the caller
      // still gets the usage error.
      docFree(doc);
      throw;
    }
    if (!ok) {
      // Flushed first so that the output of the earlier commands comes before the message when
      // both streams go to the same place.
      std::fflush(stdout);
      std::fprintf(stderr, "condemo: failed: %s\n", args[i].c_str());
      *status = 1;
      break;
    }
  }
  std::fflush(stdout);
  docFree(doc);
  return true;
}
