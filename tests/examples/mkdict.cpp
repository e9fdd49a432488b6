// mkdict: writes a structure dictionary file through the record-access
// file layer from a line-based description read from standard input.
// The file is created anew (an existing one is replaced) with the
// dictionary's keys: 0 the identifier, 1 letter and name, 2 file
// identifier, letter and number (duplicates allowed on 1 and 2).
// Identifiers count from 1 over all records in line order; fields and
// segments are numbered from 1 within their structure.  Exits 0 when the
// file was written, 1 when the file layer failed, 2 on a bad command line
// or description.
//   mkdict FILE < DESCRIPTION
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "btrv/btrvstatus.h"
#include "btrv/dict/dictrec.h"
#include "files/fssysname.h"
#include "sys/rtinit.h"

namespace {

// Constructed before main and destroyed after it, so it spans every call made into the libraries.
const TRuntimeInit runtimeInit;

constexpr char kUsage[] =
    "usage: mkdict FILE < DESCRIPTION\n"
    "Each line of the description is blank, a # comment, or one of:\n"
    "  struct NAME [owner=TEXT] [ownerflags=N] [flags=N] [page=N] [varlen=N]\n"
    "              [blob=N] [comment=TEXT]\n"
    "  field NAME TYPE SIZE [width=N] [point=N] [scale=N] [hidden] [comment=TEXT]\n"
    "  segment FIELD KEYTYPE [flags=N] [null=N] [keynumber=N] [primary] [comment=TEXT]\n"
    "  version N\n"
    "field and segment lines belong to the struct line above them.  TYPE is a\n"
    "field type name (INT LONG FLOAT FLOATG DOUBLE DOUBLEG MONEY STRING SNR DATE\n"
    "TIME SHTM CHAR UCHAR MONEYR LDOUBLE NUMSTR DECIMAL BINARY NUMERIC) or number;\n"
    "KEYTYPE a key type name (STRING INTEGER FLOAT DATE TIME DECIMAL MONEY LOGICAL\n"
    "NUMERIC BFLOAT LSTRING ZSTRING UNBIN AUTOINC CURRENCY) or number.  A segment\n"
    "takes its field's size and offset; its flags go as given (0x10: the key goes\n"
    "on with the next segment, 0x20: alternate collating, 0x40: descending, 0x100:\n"
    "extended type).  Numbers are decimal or 0x hex; TEXT is a word or \"quoted\"\n"
    "(UTF-8, stored in CP866).  hidden clears the field's list flag.  version\n"
    "writes the dictionary's VERSION record (letter 0, found by key 1) holding\n"
    "the 32-bit number N, which a login reads; at most one.\n";

// Serves twice: as the page size of the dictionary file itself and as the default of a struct
// line's page option.
constexpr uint16_t kPageSize = 1024;
constexpr BtrvOp kInsert = 2;
constexpr size_t kVersionIdAt = 0;
// The identifier takes bytes 0-3 and the letter byte 4, so the name starts at 5. Key 1 covers 13
// bytes of name, 5-17, and the number follows at 18.
constexpr size_t kVersionNameAt = 5;
constexpr size_t kVersionNumberAt = 18;
constexpr char kVersionName[] = "VERSION";

// One description line taken apart. Readers remove the options and bare words they understand, so
// whatever is left over is an error.
struct Line {
  std::vector<std::string> words;
  std::map<std::string, std::string> options;
};

// Thrown by fail() from any depth of the parsing and caught in main, which adds the line number.
struct BadDescription {
  std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw BadDescription{message}; }

// Blank-separated words; a word may be "quoted"; name=value words are
// options.
Line split(const std::string& text) {
  Line line;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') {
      ++i;
      continue;
    }
    std::string word;
    bool quoted = false;
    // A quote only switches the mode and is dropped, so it may open inside a word: comment="Full
    // name" gives the single word comment=Full name. Blanks end a word only outside quotes.
    while (i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t' && text[i] != '\r'))) {
      if (text[i] == '"')
        quoted = !quoted;
      else
        word += text[i];
      ++i;
    }
    if (quoted) fail("unterminated quote");
    const size_t eq = word.find('=');
    // The first word of a line is never an option, and a word starting with '=' stays a plain
    // word. A repeated option keeps its last value.
    if (eq != std::string::npos && eq > 0 && !line.words.empty())
      line.options[word.substr(0, eq)] = word.substr(eq + 1);
    else
      line.words.push_back(word);
  }
  return line;
}

long number(const std::string& text, long low, long high) {
  char* end = nullptr;
  // strtol reports overflow only through errno and does not clear it, so an old value would reject
  // a good number.
  errno = 0;
  // Base 0 lets the prefix choose the base: 0x10 reads as 16. Text without digits or with anything
  // after them is refused below.
  const long n = std::strtol(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0' || n < low || n > high)
    fail("bad number \"" + text + "\"");
  return n;
}

long option(Line& line, const char* name, long low, long high, long otherwise = 0) {
  const auto at = line.options.find(name);
  if (at == line.options.end()) return otherwise;
  const std::string value = at->second;
  // Taking the option out marks it as known; Builder::line rejects those that remain. The default
  // is returned as it is, without the range check.
  line.options.erase(at);
  return number(value, low, high);
}

// The text in the suite's code page.
std::string oem(const std::string& utf8) {
  std::string text;
  try {
    text = fsUtf8ToCp(utf8, cpKtOem);
  } catch (...) {
  }
  // Converting back and comparing catches both a conversion that threw, which leaves the text
  // empty, and one that replaced a character. Empty input passes.
  if (fsCpToUtf8(text, cpKtOem) != utf8) fail("\"" + utf8 + "\" cannot be written in CP866");
  return text;
}

std::string textOption(Line& line, const char* name) {
  const auto at = line.options.find(name);
  if (at == line.options.end()) return {};
  const std::string text = oem(at->second);
  line.options.erase(at);
  return text;
}

// Whether the bare word was given; it is taken from the line.
bool takeWord(Line& line, const char* word) {
  // The search starts after the line's keyword, so the line must have at least one word. Callers
  // take the bare word before they count words, or it would be counted as an argument.
  const auto at = std::find(line.words.begin() + 1, line.words.end(), word);
  if (at == line.words.end()) return false;
  line.words.erase(at);
  return true;
}

void copyText(char* field, size_t size, const std::string& text, const char* what) {
  // Leaves room for a terminator, which is not written: the record must be zeroed beforehand. A
  // caller that passes one more than the field's size lets the text fill the field with no
  // terminator.
  if (text.size() >= size) fail(std::string(what) + " longer than " + std::to_string(size - 1));
  std::memcpy(field, text.data(), text.size());
}

unsigned typeNumber(const std::string& word, const char* (*nameOf)(unsigned), unsigned count) {
  for (unsigned t = 0; t < count; ++t) {
    const char* name = nameOf(t);
    // Numbers without a name are skipped, and names are compared without their trailing blanks. A
    // word matching no name must be a number from 0 to 255.
    if (!name) continue;
    std::string trimmed = name;
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    if (word == trimmed) return t;
  }
  return static_cast<unsigned>(number(word, 0, 255));
}

// What a segment line needs from its field: the identifier, and the offset and size within the
// structure's record.
struct Field {
  int32_t id;
  uint16_t offset;
  uint16_t size;
};

// The records of the description in line order.
class Builder {
 public:
  void line(const std::string& text) {
    Line l = split(text);
    if (l.words.empty() || l.words[0][0] == '#') return;
    const std::string& kind = l.words[0];
    if (kind == "struct")
      addStruct(l);
    else if (kind == "field")
      addField(l);
    else if (kind == "segment")
      addSegment(l);
    else if (kind == "version")
      addVersion(l);
    else
      fail("unknown line \"" + kind + "\"");
    // Checked after the record is already stored, which does no harm: the exception ends the
    // program before anything is written.
    if (!l.options.empty()) fail("unknown option \"" + l.options.begin()->first + "\"");
  }
  const std::vector<std::string>& records() const { return records_; }

 private:
  void addStruct(Line& l) {
    if (l.words.size() != 2) fail("struct takes a name");
    DictFileRec rec{};
    // Identifiers start at 1, so a zero fileId_ means that no struct line has come yet.
    fileId_ = rec.codeFile = ++lastId_;
    rec.group = kDictFileLetter;
    // The size is one more than the field's, so a name may fill it completely; owner and comment
    // keep a final zero.
    copyText(rec.name, sizeof rec.name + 1, oem(l.words[1]), "name");
    copyText(rec.owner, sizeof rec.owner, textOption(l, "owner"), "owner");
    rec.typeOwner = static_cast<uint16_t>(option(l, "ownerflags", 0, 3));
    copyText(rec.contents, sizeof rec.contents, textOption(l, "comment"), "comment");
    rec.pageSize = static_cast<uint16_t>(option(l, "page", 0, 65535, kPageSize));
    rec.flags = static_cast<uint16_t>(option(l, "flags", 0, 65535));
    rec.maxVarLen = static_cast<uint16_t>(option(l, "varlen", 0, 65535));
    rec.useBlob = static_cast<uint8_t>(option(l, "blob", 0, 255));
    // Fields, numbering and offsets belong to one structure, so segments cannot refer to fields of
    // an earlier one. lastId_ is not reset, since identifiers run through the whole file.
    fields_.clear();
    fieldNumber_ = segmentNumber_ = 0;
    recordLen_ = 0;
    // Must be taken before the push, while the count of records is still the index the new one
    // will get.
    structAt_ = records_.size();
    push(rec);
  }

  void addField(Line& l) {
    if (!fileId_) fail("field before any struct");
    const bool hidden = takeWord(l, "hidden");
    if (l.words.size() != 4) fail("field takes a name, a type and a size");
    DictFieldRec rec{};
    rec.codeField = ++lastId_;
    rec.group = kDictFieldLetter;
    rec.codeFile = fileId_;
    rec.number = ++fieldNumber_;
    const std::string name = oem(l.words[1]);
    copyText(rec.name, sizeof rec.name, name, "field name");
    // Names are compared in their stored CP866 form, the same form addSegment looks up.
    if (fields_.count(name)) fail("field \"" + l.words[1] + "\" given twice");
    rec.type = static_cast<uint8_t>(typeNumber(l.words[2], dictFieldTypeName, 26));
    rec.size = static_cast<uint16_t>(number(l.words[3], 1, 65535));
    // The width defaults to the size, so the size has to be parsed first.
    rec.width = static_cast<uint16_t>(option(l, "width", 0, 65535, rec.size));
    rec.point = static_cast<uint16_t>(option(l, "point", 0, 65535));
    rec.numericScale = static_cast<uint8_t>(option(l, "scale", 0, 255));
    copyText(rec.contents, sizeof rec.contents, textOption(l, "comment"), "comment");
    rec.viewScrol[0] = hidden ? '\0' : 'Y';
    rec.viewPanel[0] = 'Y';
    // The sum of the earlier sizes is this field's offset, so it is stored before the size is
    // added. Sizes 4, 20 and 2 give offsets 0, 4 and 24 and a record length of 26.
    fields_[name] = {rec.codeField, recordLen_, rec.size};
    recordLen_ = static_cast<uint16_t>(recordLen_ + rec.size);
    setRecordLength();
    push(rec);
  }

  void addSegment(Line& l) {
    if (!fileId_) fail("segment before any struct");
    const bool primary = takeWord(l, "primary");
    if (l.words.size() != 3) fail("segment takes a field and a key type");
    // The field must stand above the segment in the same structure; its identifier, offset and
    // size are copied, not given on the line.
    const auto at = fields_.find(oem(l.words[1]));
    if (at == fields_.end()) fail("segment of unknown field \"" + l.words[1] + "\"");
    DictKeyRec rec{};
    rec.codeKey = ++lastId_;
    rec.group = kDictKeyLetter;
    rec.codeFile = fileId_;
    rec.number = ++segmentNumber_;
    rec.codeField = at->second.id;
    rec.fldOffset = at->second.offset;
    copyText(rec.contents, sizeof rec.contents, textOption(l, "comment"), "comment");
    rec.size = at->second.size;
    rec.flags = static_cast<uint16_t>(option(l, "flags", 0, 65535));
    rec.type = static_cast<uint8_t>(typeNumber(l.words[2], dictKeyTypeName, 20));
    rec.nullValue = static_cast<uint8_t>(option(l, "null", 0, 255));
    rec.reserve2[2] = static_cast<uint8_t>(option(l, "keynumber", 0, 255));
    rec.primary = primary;
    push(rec);
  }

  // Identifier, letter 0, the name "VERSION", the number at offset 18.
  void addVersion(Line& l) {
    if (l.words.size() != 2) fail("version takes a number");
    if (versionGiven_) fail("version given twice");
    versionGiven_ = true;
    const int32_t id = ++lastId_;
    const auto number32 = static_cast<uint32_t>(number(l.words[1], 0, 0xFFFFFFFF));
    // The zero fill supplies the letter 0 at byte 4 and pads the name, which is copied without its
    // terminator.
    std::string rec(kDictRecordLen, '\0');
    std::memcpy(&rec[kVersionIdAt], &id, sizeof id);
    std::memcpy(&rec[kVersionNameAt], kVersionName, sizeof kVersionName - 1);
    std::memcpy(&rec[kVersionNumberAt], &number32, sizeof number32);
    records_.push_back(rec);
  }

  template <class Rec>
  void push(const Rec& rec) {
    records_.emplace_back(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
  // The structure's record length follows the sum of its fields.
  void setRecordLength() {
    DictFileRec head;
    std::memcpy(&head, records_[structAt_].data(), sizeof head);
    head.recLen = recordLen_;
    records_[structAt_].assign(reinterpret_cast<const char*>(&head), sizeof head);
  }

  std::vector<std::string> records_;
  std::map<std::string, Field> fields_;
  int32_t lastId_ = 0;
  int32_t fileId_ = 0;
  uint16_t fieldNumber_ = 0;
  uint16_t segmentNumber_ = 0;
  uint16_t recordLen_ = 0;
  size_t structAt_ = 0;
  bool versionGiven_ = false;
};

std::string le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }

// One 16-byte key segment: extended type, duplicates where asked.
std::string segment(uint16_t position, uint16_t length, uint16_t flags, uint8_t type) {
  // The lengths add up to 2 + 2 + 2 + 4 + 1 + 5 = 16 bytes. Flags 0x11 become 0x111.
  return le16(position) + le16(length) + le16(static_cast<uint16_t>(flags | 0x100)) +
         std::string(4, '\0') + char(type) + std::string(5, '\0');
}

// The dictionary's own layout: 87-byte records and its three keys.
std::string dictionaryLayout() {
  constexpr uint16_t kDup = 0x1, kMore = 0x10;
  // The first 16 bytes are the file's part, then six segments of 16 follow, 112 bytes in all.
  // kMore joins a segment to the next, making three keys of one, two and three segments. Positions
  // count from 1, so the letter at byte 4 is position 5. Keys 1 and 2 both read from position 6:
  // as a name of 13 bytes, or as a file identifier of 4.
  return le16(kDictRecordLen) + le16(kPageSize) + le16(3) + std::string(10, '\0') +
         segment(1, 4, 0, kDictKeyInteger) + segment(5, 1, kDup | kMore, kDictKeyString) +
         segment(6, 13, kDup, kDictKeyString) + segment(6, 4, kDup | kMore, kDictKeyInteger) +
         segment(5, 1, kDup | kMore, kDictKeyString) + segment(10, 2, kDup, kDictKeyInteger);
}

int32_t writeDictionary(const char* name, const std::vector<std::string>& records) {
  std::string layout = dictionaryLayout();
  uint32_t len = static_cast<uint32_t>(layout.size());
  if (int32_t status = btrvCreate(name, layout.data(), &len, 0); status != 0) return status;
  BtrvFile* file = nullptr;
  int32_t status =
      btrvOpen(&file, name, 0, kDictRecordLen, kDictKeyLen, 0, nullptr, nullptr, nullptr, nullptr);
  for (size_t i = 0; status == 0 && i < records.size(); ++i) {
    // Every record must hold at least kDictRecordLen bytes, because that many are read from it.
    std::memcpy(file->data, records[i].data(), kDictRecordLen);
    file->dataLen = kDictRecordLen;
    status = btrvDoOp(file, kInsert);
  }
  // Runs after a failed open or insert too. The earlier failure is the one returned; the status of
  // the close counts only when all else succeeded.
  const int32_t closed = btrvClose(&file);
  return status != 0 ? status : closed;
}

}  // namespace

int main(int argc, char** argv) {
  // A leading '-' is taken as a wish for the usage text, so no file is created under such a name.
  if (argc != 2 || !*argv[1] || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Builder builder;
  std::string text;
  // Blank and comment lines are counted too, so the number in a message matches the input.
  for (int n = 1; std::getline(std::cin, text); ++n) {
    try {
      builder.line(text);
    } catch (const BadDescription& bad) {
      std::fprintf(stderr, "mkdict: line %d: %s\n", n, bad.message.c_str());
      return 2;
    }
  }
  // Reached only when the whole input was good: a bad description leaves an existing file as it
  // was.
  const int32_t status = writeDictionary(argv[1], builder.records());
  if (status == 0) return 0;
  std::fprintf(stderr, "mkdict: %s: status %d %s\n", argv[1], status,
               fsCpToUtf8(btrvStatusText(status), cpKtOem).c_str());
  return 1;
}
