// The converter's XML parser: a SAX reader with a schema cache whose events
// reach one IWXmlElementHandler.  Element and attribute names are cut to
// 199 UTF-16 units, attribute values to 399 (marked as cut) and error
// messages to 799;
// attributes with an empty name or value are not passed on, and text made
// only of white space is dropped.  Once the handler reports errors the
// parse stops at the next start or end tag.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xmlsax.h"

struct XmlAttribute {
  std::u16string name;
  std::u16string value;
  bool cut = false;  // the value was longer and is its first 399 units
};

struct XmlElementInfo {
  int tagKind = 0;  // 1 start tag, 0 end tag
  std::u16string name;
  int depth = 0;
  std::vector<XmlAttribute> attributes;  // document order; none on end tags
};

class IWXmlElementHandler {
 public:
  virtual ~IWXmlElementHandler() = default;
  virtual void startElement(const XmlElementInfo& info) = 0;
  virtual void characters(const std::u16string& text, int depth) = 0;
  virtual void endElement(const XmlElementInfo& info) = 0;
  virtual void error(int line, int column, const std::u16string& message, int code) = 0;
  virtual bool hasErrors() = 0;
};

class CXmlParser {
 public:
  CXmlParser();
  ~CXmlParser();
  CXmlParser(const CXmlParser&) = delete;
  CXmlParser& operator=(const CXmlParser&) = delete;

  void setElementHandler(IWXmlElementHandler* handler);
  // "schema-validation" and "use-schema-location"; false when refused.
  bool setFeature(const std::u16string& name, bool on);
  // Registers the schema file (a system path) for the namespace, replacing
  // an earlier one.
  bool addSchema(const std::u16string& namespaceUri, const std::string& schemaPath);
  // The same for a schema known to load, loaded only when a document needs
  // the general parser (see CXmlSaxReader::deferSchema).
  void deferSchema(const std::u16string& namespaceUri, const std::string& schemaPath);
  // Parses the file (a system path); true when it was read without error.
  bool parseURL(const std::string& path);
  // Parses a document already in memory, the bytes of the file at path (a
  // system path, named in messages, not read).
  bool parseBytes(std::string_view bytes, const std::string& path);
  // A reader asked first for every document (see CXmlSaxReader).
  void setShortcut(CXmlSaxReader::ShortcutReader reader);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
