/*
 * Appends the dictionary document piece by piece to the caller's text. The document writer emits
 * the declaration, the root and the table, then calls the field and key writers, and the key
 * writer calls the segment writer. Each writer escapes its texts and looks up its type names
 * before appending anything of its own, so a failure there adds no half-written tag. Elements
 * already appended by earlier calls remain.
 */
#include "xmlwriter.h"

#include "cpoption.h"
#include "fmtcodes.h"
#include "fmtxmlns.h"
#include "xmlescape.h"

namespace {

// Widens char by char, which is right only for ASCII, such as encoding names and decimal numbers.
std::u16string ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// Appends the value as it stands: text must already have gone through xmlEscape, or a quote in it
// would end the attribute early.
void attr(std::u16string& out, std::u16string_view name, std::u16string_view value) {
  out += u' ';
  out += name;
  out += u"=\"";
  out += value;
  out += u'"';
}

void attr(std::u16string& out, std::u16string_view name, int32_t value) {
  attr(out, name, ascii(std::to_string(value)));
}

// A bare u"..." literal given as value would land here, because pointer to bool beats the
// conversion to a view. Pass texts as a string or string_view.
void attr(std::u16string& out, std::u16string_view name, bool value) {
  attr(out, name, xmlBoolText(value));
}

const char* declaredEncoding(int cpOption) {
  // This result is not tested for null, so the default option must have a row.
  if (cpOption < 0) return cpOptionEncoding(kCpOptionDefault);
  const char* name = cpOptionEncoding(cpOption);
  return name ? name : "CP866";
}

}  // namespace

void xmlWriteDocument(std::u16string& out, const FmtTableElement& table, int cpOption) {
  std::u16string encoding = ascii(declaredEncoding(cpOption));
  std::u16string comment = xmlEscape(table.comment);
  std::u16string owner = xmlEscape(table.owner);
  std::u16string name = xmlEscape(table.name);
  const std::u16string& blobType = blobTypeName(table.blobType);

  out += u"<?xml version=\"1.0\" encoding=\"" + encoding + u"\"?>\n";
  out += u"<TableList xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n";
  out += u"    xsi:schemaLocation=\"";
  // schemaLocation pairs a namespace with a schema file. The same constant serves as the default
  // namespace below, so the pair applies to these elements.
  out += kFmtNamespaceUri;
  out += u" dictport.xsd\"\n";
  out += u"    xmlns=\"";
  out += kFmtNamespaceUri;
  out += u"\">\n";

  out += u"  <Table";
  attr(out, u"T_NAME", name);
  attr(out, u"T_OWNER", owner);
  attr(out, u"T_CACHESIZE", table.cacheSize);
  attr(out, u"T_PKIDX", table.pkIdx);
  attr(out, u"T_BLOBTYPE", blobType);
  attr(out, u"T_BLOBLEN", table.blobLen);
  attr(out, u"TF_TEMPORARY", table.temporary);
  attr(out, u"TF_STRUCT", table.structure);
  attr(out, u"T_COMMENT", comment);
  out += u">\n";
  // All fields come before the first key, whose segments refer to fields by name.
  for (const FmtFieldElement& field : table.fields) xmlWriteField(out, field);
  for (const FmtKeyElement& key : table.keys) xmlWriteKey(out, key);
  out += u"  </Table>\n";
  out += u"</TableList>\n";
}

void xmlWriteField(std::u16string& out, const FmtFieldElement& field) {
  std::u16string comment = xmlEscape(field.comment);
  std::u16string name = xmlEscape(field.name);
  const std::u16string& type = fieldTypeName(field.type);
  out += u"    <Field";
  attr(out, u"T_NAME", name);
  attr(out, u"T_TYPE", type);
  attr(out, u"T_SIZE", field.size);
  attr(out, u"T_OUTLEN", field.outLen);
  attr(out, u"T_DECPOINT", field.decPoint);
  attr(out, u"T_HIDDEN", field.hidden);
  attr(out, u"T_COMMENT", comment);
  out += u"/>\n";
}

// A key's own attributes are numbers and flags, so only its segments can throw, and by then the
// opening tag is already in the text. A key without segments still gets both tags.
void xmlWriteKey(std::u16string& out, const FmtKeyElement& key) {
  out += u"    <Key";
  attr(out, u"T_KEYNUM", key.keyNum);
  attr(out, u"TF_DUPLICATES", key.duplicates);
  attr(out, u"TF_MODIFIABLE", key.modifiable);
  attr(out, u"TF_BINARY", key.binary);
  attr(out, u"TF_NULLVAL", key.nullVal);
  attr(out, u"TF_SUPPLEMENT", key.supplement);
  attr(out, u"TF_EXTENDED", key.extended);
  attr(out, u"TF_MANUAL", key.manual);
  out += u">\n";
  for (const FmtSegmentElement& segment : key.segments) xmlWriteSegment(out, segment);
  out += u"    </Key>\n";
}

void xmlWriteSegment(std::u16string& out, const FmtSegmentElement& segment) {
  std::u16string comment = xmlEscape(segment.comment);
  // Escaped just as the field writer escapes T_NAME, so equal names stay equal in the document.
  std::u16string field = xmlEscape(segment.fieldName);
  const std::u16string& type = segmentTypeName(segment.type);
  out += u"      <Segment";
  attr(out, u"T_FIELD", field);
  attr(out, u"TF_ALTERNATE", segment.alternate);
  attr(out, u"TF_DESCENDING", segment.descending);
  attr(out, u"TF_LOCAL", segment.local);
  attr(out, u"T_TYPE", type);
  attr(out, u"T_NULLVAL", segment.nullValue);
  attr(out, u"T_ISREAL", segment.isReal);
  attr(out, u"T_COMMENT", comment);
  out += u"/>\n";
}
