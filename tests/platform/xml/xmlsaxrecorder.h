// A content and error handler that writes every event as one line of text,
// for tests of the SAX reader.
#pragma once

#include <string>
#include <vector>

#include "xml/xmlsax.h"

class CSaxRecorder : public IXmlSaxContentHandler, public IXmlSaxErrorHandler {
 public:
  // In order of arrival. The recorder does not clear the list itself, so a test that parses twice
  // does so in between.
  std::vector<std::string> events;
  std::string stopAt;  // the local name whose start tag answers "stop"

  // Keeps ASCII and writes ? for any other UTF-16 unit, so a surrogate pair gives two.
  static std::string narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
  }

  void startDocument() override { events.push_back("doc"); }
  bool startElement(std::u16string_view uri, std::u16string_view name,
                    const std::vector<XmlSaxAttribute>& attributes) override {
    std::string line = "<" + narrow(name);
    if (!uri.empty()) line += " {" + narrow(uri) + "}";
    for (const XmlSaxAttribute& a : attributes)
      line += " " + narrow(a.localName) + "=" + narrow(a.value);
    events.push_back(line);
    // The event is stored before the answer is given, so the element that stops the parse is still
    // in the list.
    return narrow(name) != stopAt;
  }
  bool endElement(std::u16string_view, std::u16string_view name) override {
    events.push_back("/" + narrow(name));
    return true;
  }
  // Each call is its own event; text delivered in pieces is not joined.
  void characters(std::u16string_view text) override { events.push_back("'" + narrow(text)); }
  void error(int line, int column, std::u16string_view, int code) override {
    events.push_back("error " + std::to_string(line) + ":" + std::to_string(column) + " " +
                     std::to_string(code));
  }
  void fatalError(int line, int column, std::u16string_view, int code) override {
    events.push_back("fatal " + std::to_string(line) + ":" + std::to_string(column) + " " +
                     std::to_string(code));
  }

  size_t count(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& e : events) n += e.rfind(prefix, 0) == 0;
    return n;
  }
};
