// The XML dictionary files in the form the exporter writes them, read
// without the general parser: a UTF-8 file (with or without its byte-order
// mark) holding the exporter's declaration and TableList start tag, then
// Table elements with their Field and then Key elements, each Key with its
// Segment elements, every attribute of the schema present once as
// name="value", values of the schema's types (integers as the exporter
// prints them, "true" or "false", the code tables' names as written), only
// white space between tags and only the five predefined entities and the
// exporter's "&#x9;", "&#xA;" and "&#xD;" in values.
//
// Such a document is well-formed and valid against dictport.xsd, and the
// scanner hands the content handler the events the general parser would
// hand it.  Any other document is declined before any event, and the
// general parser reads it with its own verdict and messages.
#pragma once

#include <memory>
#include <string_view>

#include "xml/xmlsax.h"

// Keeps its buffers from document to document.
class CFmtCanonicalReader {
 public:
  CFmtCanonicalReader();
  ~CFmtCanonicalReader();
  CFmtCanonicalReader(const CFmtCanonicalReader&) = delete;
  CFmtCanonicalReader& operator=(const CFmtCanonicalReader&) = delete;

  // Declined (no event delivered), read, or stopped by the content handler.
  CXmlSaxReader::Shortcut read(std::string_view bytes, IXmlSaxContentHandler& content);
  // Whether the document is in the exporter's form, without its events.
  bool isCanonical(std::string_view bytes);

  struct Buffers;  // the scan's storage, reused

 private:
  std::unique_ptr<Buffers> buffers_;
};
