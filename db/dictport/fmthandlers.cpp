/*
 * Turns the events of an XML dictionary into table descriptions. Each start tag pushes one handler
 * and each end tag pops one, so a parent handler stays alive below its children and they can hold
 * a plain pointer to it. Attributes are read in the constructors and written to the table that the
 * Table handler owns. Fields gather in a list of the reader and move to the table at its end tag,
 * while a key is built in its own handler and added when it closes. Only then does the finished
 * table go to the reader.
 */
#include "fmthandlers.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "fmtcodes.h"
#include "fmtcolumns.h"
#include "fmttext.h"
#include "money/cp866lit.h"
#include "protocollog.h"

namespace {

// The range from tab to carriage return also takes in line feed, vertical tab and form feed. Other
// Unicode spaces, such as the no-break space, do not count.
bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// As the C library reads a long from wide text: leading white space, one
// sign, decimal digits up to the first other character; 0 without digits.
// Far too large values stay far too large, so that the column check below
// refuses them.
int64_t integerOf(std::u16string_view text) {
  // The cap of 2^40 lies far outside 32 bits, yet leaves room in 64 bits for another
  // multiplication by ten, so no run of digits can overflow.
  constexpr int64_t kHuge = int64_t(1) << 40;
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  // Compares the sign and steps over it in one go. Only one is taken: " -12ab" gives -12, but
  // "+-5" gives 0, as the second sign is not a digit.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    value = std::min(value * 10 + (text[i] - u'0'), kHuge);
  return negative ? -value : value;
}

// The attributes of one element, read for one table: whatever cannot be
// stored as written (a value the parser had to cut, a text longer than its
// column or not held by the code page, an integer outside its column)
// becomes the table's fault, naming the attribute, the element and the
// value.
class CAttributes {
 public:
  // Keeps references to the attribute list and the table, so an object must not outlive the
  // constructor call it is made in. The element text goes into fault messages right after the
  // attribute name and therefore begins with a space, or is empty for the table itself.
  CAttributes(const XmlElementInfo& info, FmtTableElement& table, std::string element)
      : list_(info.attributes), table_(table), element_(std::move(element)) {}

  // An absent attribute gives an empty text and is no fault. A cut value is still returned: the
  // fault on the table, not the result, tells that it is unusable.
  std::u16string text(std::u16string_view name) const {
    const XmlAttribute* a = find(name);
    if (!a) return {};
    if (a->cut) fault(name, std::string(cp866Lit("значение длиннее 399 символов").data()));
    return a->value;
  }
  // A text stored in a column of that many bytes.
  std::u16string text(std::u16string_view name, int width) const {
    std::u16string value = text(name);
    // The code page is checked first, because the byte length of the converted text says something
    // only if every character could be converted. The width counts bytes after conversion, and a
    // text of exactly that many passes.
    if (!fitsCodePage(value))
      fault(name, std::string(cp866Lit("текст \"").data()) + wideToNarrow(value) +
                      std::string(cp866Lit("\" содержит символы вне кодовой страницы OEM").data()));
    else if (wideToNarrow(value).size() > size_t(width))
      fault(name, std::string(cp866Lit("текст длиннее ").data()) + std::to_string(width) +
                      std::string(cp866Lit(" байт: ").data()) + wideToNarrow(value));
    return value;
  }
  // Text without digits reads as 0 and is then checked like any number. With a range of -32768 to
  // 32767, "40000" faults the table and gives 0, so the result can be narrowed to the column's
  // type without loss.
  int32_t integer(std::u16string_view name, FmtColumnRange range) const {
    std::u16string written = text(name);
    int64_t value = integerOf(written);
    if (value < range.min || value > range.max) {
      fault(name, std::string(cp866Lit("значение ").data()) + wideToNarrow(written.substr(0, 40)) +
                      std::string(cp866Lit(" вне диапазона столбца (").data()) +
                      std::to_string(range.min) + ".." + std::to_string(range.max) + ")");
      return 0;
    }
    return int32_t(value);
  }
  bool flag(std::u16string_view name) const { return xmlBoolFromText(text(name)); }

 private:
  const std::vector<XmlAttribute>& list_;
  FmtTableElement& table_;
  std::string element_;

  const XmlAttribute* find(std::u16string_view name) const {
    for (const XmlAttribute& a : list_)
      if (a.name == name) return &a;
    return nullptr;
  }
  // Only the first fault of a table is kept, so the order in which the constructors read
  // attributes decides which one is reported.
  void fault(std::u16string_view name, const std::string& what) const {
    if (!table_.fault.empty()) return;
    table_.fault =
        std::string(cp866Lit("Атрибут ").data()) + wideToNarrow(name) + element_ + ": " + what;
  }
};

// The format must hold exactly one %s, which takes the exception's text. Setting the error flag
// makes parseOne drop all tables of the current file, not just this element.
void reportBadElement(CFmtReader* reader, const char* format, const std::exception& e) {
  ProtocolLog::printf(format, e.what());
  reader->setError();
}

}  // namespace

// UnknownHandler inherits this, so everything below an unknown element is skipped, however deep,
// while each end tag still finds its handler to pop.
void FmtElementHandler::startElement(const XmlElementInfo&) { pushUnknown(); }

// The pop deletes the object this method runs on, so it must stay the last step here and in each
// override.
void FmtElementHandler::endElement(const XmlElementInfo&) { reader_->pop(); }

void FmtElementHandler::pushUnknown() { reader_->push(std::make_unique<UnknownHandler>(reader_)); }

void RootHandler::startElement(const XmlElementInfo& info) {
  if (elementNameIs(info.name, u"Tablelist"))
    reader_->push(std::make_unique<TableListHandler>(reader_));
  else
    pushUnknown();
}

void TableListHandler::startElement(const XmlElementInfo& info) {
  if (elementNameIs(info.name, u"Table"))
    reader_->push(std::make_unique<TableHandler>(reader_, info));
  else
    pushUnknown();
}

TableHandler::TableHandler(CFmtReader* reader, const XmlElementInfo& info)
    : FmtElementHandler(reader) {
  // Fields may be left over from a table whose file broke off before its end tag; without this
  // they would join the new table.
  reader_->tableFields().clear();
  CAttributes a(info, *table_, "");
  // An exception leaves the remaining attributes at their defaults. The handler itself is still
  // made and pushed, so the stack keeps matching the open elements.
  try {
    FmtTableElement& t = *table_;
    t.name = a.text(u"T_NAME", kFmtTableNameWidth);
    t.owner = a.text(u"T_OWNER", kFmtOwnerWidth);
    t.cacheSize = a.integer(u"T_CACHESIZE", kFmtInt32);
    t.pkIdx = a.integer(u"T_PKIDX", kFmtInt16);
    t.blobType = blobTypeByName(a.text(u"T_BLOBTYPE"));
    t.blobLen = a.integer(u"T_BLOBLEN", kFmtInt32);
    t.temporary = a.flag(u"TF_TEMPORARY");
    t.structure = a.flag(u"TF_STRUCT");
    t.comment = a.text(u"T_COMMENT", kFmtCommentWidth);
  } catch (const std::runtime_error& e) {
    reportBadElement(reader_, cp866Lit("*** ERROR Ошибка разбора FMT таблицы %s").data(), e);
  }
}

void TableHandler::startElement(const XmlElementInfo& info) {
  if (elementNameIs(info.name, u"field"))
    reader_->push(std::make_unique<FieldHandler>(reader_, this, info));
  else if (elementNameIs(info.name, u"key"))
    reader_->push(std::make_unique<FmtKeyHandler>(reader_, this, info));
  else
    pushUnknown();
}

void TableHandler::endElement(const XmlElementInfo&) {
  // By now every child has closed: the fields wait in the reader's list, and the keys are already
  // in the table. The table is shared with the reader before the pop destroys this handler.
  fmtMoveGathered(reader_->tableFields(), table_->fields);
  reader_->addTable(table_);
  reader_->pop();
}

// Tests the sum before adding, as collectFields does, so the fault shows up while reading. Three
// fields of 2000000000 bytes start at 0, 2000000000 and 4000000000: the third is the one reported.
void TableHandler::addOffset(const std::u16string& field, int32_t size) {
  if (table_->fault.empty() && (offset_ > INT32_MAX || offset_ < INT32_MIN))
    table_->fault = std::string(cp866Lit("Смещение ").data()) + std::to_string(offset_) +
                    std::string(cp866Lit(" поля ").data()) + wideToNarrow(field) +
                    std::string(cp866Lit(" не помещается в столбец T_OFFSET").data());
  offset_ += size;
}

FieldHandler::FieldHandler(CFmtReader* reader, TableHandler* parent, const XmlElementInfo& info)
    : FmtElementHandler(reader) {
  FmtTableElement& table = parent->table();
  // The field's name for messages is fetched directly, since the checked read needs this object to
  // exist and could itself raise a fault.
  CAttributes a(info, table,
                std::string(cp866Lit(" поля ").data()) +
                    wideToNarrow(attributeValue(info.attributes, u"T_NAME")));
  try {
    FmtFieldElement f;
    f.name = a.text(u"T_NAME", kFmtFieldNameWidth);
    f.type = fieldTypeByName(a.text(u"T_TYPE"));
    f.size = a.integer(u"T_SIZE", kFmtInt32);
    f.outLen = a.integer(u"T_OUTLEN", kFmtInt16);
    f.decPoint = a.integer(u"T_DECPOINT", kFmtInt16);
    f.hidden = a.flag(u"T_HIDDEN");
    f.comment = a.text(u"T_COMMENT", kFmtCommentWidth);
    // Reached only when all attributes were read, so a field left out because of an exception does
    // not shift the offsets of those after it.
    parent->addOffset(f.name, f.size);
    reader_->tableFields().push_back(std::move(f));
  } catch (const std::runtime_error& e) {
    reportBadElement(reader_, cp866Lit("*** ERROR Ошибка разбора поля FMT таблицы %s").data(), e);
  }
}

FmtKeyHandler::FmtKeyHandler(CFmtReader* reader, TableHandler* parent, const XmlElementInfo& info)
    : FmtElementHandler(reader), parent_(parent) {
  CAttributes a(info, parent->table(), std::string(cp866Lit(" ключа").data()));
  try {
    key_.keyNum = a.integer(u"T_KEYNUM", kFmtInt32);
    key_.duplicates = a.flag(u"TF_DUPLICATES");
    key_.modifiable = a.flag(u"TF_MODIFIABLE");
    key_.binary = a.flag(u"TF_BINARY");
    key_.nullVal = a.flag(u"TF_NULLVAL");
    key_.supplement = a.flag(u"TF_SUPPLEMENT");
    key_.extended = a.flag(u"TF_EXTENDED");
    key_.manual = a.flag(u"TF_MANUAL");
  } catch (const std::runtime_error& e) {
    reportBadElement(reader_, cp866Lit("*** ERROR Ошибка разбора ключа FMT таблицы %s").data(), e);
  }
}

void FmtKeyHandler::startElement(const XmlElementInfo& info) {
  if (elementNameIs(info.name, u"segment"))
    reader_->push(std::make_unique<FmtKeySegmentHandler>(reader_, this, info));
  else
    pushUnknown();
}

void FmtKeyHandler::endElement(const XmlElementInfo&) {
  // The key is added only here because its segments arrive between the two tags; added at the
  // start, the table's copy would have none.
  parent_->table().keys.push_back(key_);
  reader_->pop();
}

FmtKeySegmentHandler::FmtKeySegmentHandler(CFmtReader* reader, FmtKeyHandler* parent,
                                           const XmlElementInfo& info)
    : FmtElementHandler(reader) {
  CAttributes a(info, parent->table(), std::string(cp866Lit(" сегмента ключа").data()));
  try {
    FmtSegmentElement s;
    // No width is given because the name itself is not stored: collectKeys uses it to look up the
    // field's id.
    s.fieldName = a.text(u"T_FIELD");
    s.alternate = a.flag(u"TF_ALTERNATE");
    s.descending = a.flag(u"TF_DESCENDING");
    s.local = a.flag(u"TF_LOCAL");
    s.type = segmentTypeByName(a.text(u"T_TYPE"));
    s.nullValue = a.integer(u"T_NULLVAL", kFmtInt32);
    s.isReal = a.flag(u"T_ISREAL");
    s.comment = a.text(u"T_COMMENT", kFmtCommentWidth);
    // Segments keep the order of the document, and collectKeys numbers them by it.
    parent->key().segments.push_back(std::move(s));
  } catch (const std::runtime_error& e) {
    reportBadElement(reader_,
                     cp866Lit("*** ERROR Ошибка разбора сегмента ключа FMT таблицы %s").data(), e);
  }
}
