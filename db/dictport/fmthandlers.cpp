#include "fmthandlers.h"

#include <climits>
#include <stdexcept>

#include "fmtcodes.h"
#include "money/cp866lit.h"
#include "protocollog.h"

namespace {

bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// As the C library reads a long from wide text: leading white space, one
// sign, decimal digits up to the first other character; 0 without digits,
// the nearest bound on overflow.
int32_t integerOf(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) return value > INT32_MAX ? INT32_MIN : int32_t(-value);
  return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

class CAttributes {
 public:
  explicit CAttributes(const XmlElementInfo& info) : list_(info.attributes) {}
  std::u16string text(std::u16string_view name) const { return attributeValue(list_, name); }
  int32_t integer(std::u16string_view name) const { return integerOf(text(name)); }
  bool flag(std::u16string_view name) const { return xmlBoolFromText(text(name)); }

 private:
  const std::vector<XmlAttribute>& list_;
};

void reportBadElement(CFmtReader* reader, const char* format, const std::exception& e) {
  ProtocolLog::printf(format, e.what());
  reader->setError();
}

}  // namespace

void FmtElementHandler::startElement(const XmlElementInfo&) { pushUnknown(); }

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
  CAttributes a(info);
  try {
    FmtTableElement& t = *table_;
    t.name = a.text(u"T_NAME");
    t.owner = a.text(u"T_OWNER");
    t.cacheSize = a.integer(u"T_CACHESIZE");
    t.pkIdx = a.integer(u"T_PKIDX");
    t.blobType = blobTypeByName(a.text(u"T_BLOBTYPE"));
    t.blobLen = a.integer(u"T_BLOBLEN");
    t.temporary = a.flag(u"TF_TEMPORARY");
    t.structure = a.flag(u"TF_STRUCT");
    t.comment = a.text(u"T_COMMENT");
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
  reader_->addTable(table_);
  reader_->pop();
}

FieldHandler::FieldHandler(CFmtReader* reader, TableHandler* parent, const XmlElementInfo& info)
    : FmtElementHandler(reader) {
  CAttributes a(info);
  try {
    FmtFieldElement f;
    f.name = a.text(u"T_NAME");
    f.type = fieldTypeByName(a.text(u"T_TYPE"));
    f.size = a.integer(u"T_SIZE");
    f.outLen = a.integer(u"T_OUTLEN");
    f.decPoint = a.integer(u"T_DECPOINT");
    f.hidden = a.flag(u"T_HIDDEN");
    f.comment = a.text(u"T_COMMENT");
    parent->table().fields.push_back(std::move(f));
  } catch (const std::runtime_error& e) {
    reportBadElement(reader_, cp866Lit("*** ERROR Ошибка разбора поля FMT таблицы %s").data(), e);
  }
}

FmtKeyHandler::FmtKeyHandler(CFmtReader* reader, TableHandler* parent, const XmlElementInfo& info)
    : FmtElementHandler(reader), parent_(parent) {
  CAttributes a(info);
  try {
    key_.keyNum = a.integer(u"T_KEYNUM");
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
  parent_->table().keys.push_back(key_);
  reader_->pop();
}

FmtKeySegmentHandler::FmtKeySegmentHandler(CFmtReader* reader, FmtKeyHandler* parent,
                                           const XmlElementInfo& info)
    : FmtElementHandler(reader) {
  CAttributes a(info);
  try {
    FmtSegmentElement s;
    s.fieldName = a.text(u"T_FIELD");
    s.alternate = a.flag(u"TF_ALTERNATE");
    s.descending = a.flag(u"TF_DESCENDING");
    s.local = a.flag(u"TF_LOCAL");
    s.type = segmentTypeByName(a.text(u"T_TYPE"));
    s.nullValue = a.integer(u"T_NULLVAL");
    s.isReal = a.flag(u"T_ISREAL");
    s.comment = a.text(u"T_COMMENT");
    parent->key().segments.push_back(std::move(s));
  } catch (const std::runtime_error& e) {
    reportBadElement(reader_,
                     cp866Lit("*** ERROR Ошибка разбора сегмента ключа FMT таблицы %s").data(), e);
  }
}
