/*
 * Adapts the SAX reader's events to the one element handler. The content adapter counts depth,
 * filters and cuts what it receives and fills reused records; the error adapter sends errors and
 * fatal errors down one path. Both hold the same handler pointer, which must be set before a parse
 * for anything to be delivered. After each tag the handler's error state decides whether the
 * reader goes on.
 */
#include "xmlparser.h"

#include "xml/xmlsax.h"

namespace {

constexpr size_t kNameMax = 199;
constexpr size_t kValueMax = 399;
constexpr size_t kMessageMax = 799;

std::u16string cut(std::u16string_view text, size_t max) {
  return std::u16string(text.substr(0, max));
}

bool isWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Assigns the text cut to max units, keeping the target's storage.
void assignCut(std::u16string& to, std::u16string_view text, size_t max) {
  to.assign(text.substr(0, max));
}

// The element records are kept from event to event, so that their texts
// reuse their storage instead of being made anew for every element.
class CSaxContentHandler : public IXmlSaxContentHandler {
 public:
  IWXmlElementHandler* handler = nullptr;

  // Resets the count, which a parse stopped between tags leaves above zero.
  void startDocument() override { depth_ = 0; }

  bool startElement(std::u16string_view, std::u16string_view localName,
                    const std::vector<XmlSaxAttribute>& attributes) override {
    // Counted before the handler test and before reporting, so the root element starts at depth 1.
    ++depth_;
    if (!handler) return true;
    XmlElementInfo& info = start_;
    info.tagKind = 1;
    assignCut(info.name, localName, kNameMax);
    info.depth = depth_;
    size_t kept = 0;
    for (const XmlSaxAttribute& a : attributes) {
      if (a.localName.empty() || a.value.empty()) continue;
      // Grows only when this element keeps more attributes than the records at hand; otherwise old
      // records are overwritten.
      if (kept == info.attributes.size()) info.attributes.emplace_back();
      assignCut(info.attributes[kept].name, a.localName, kNameMax);
      assignCut(info.attributes[kept].value, a.value, kValueMax);
      // A value of 399 units is whole; one of 400 loses its last unit and is marked.
      info.attributes[kept].cut = a.value.size() > kValueMax;
      ++kept;
    }
    // Drops records left from an earlier element: after five attributes, an element with two must
    // not show the old third to fifth.
    info.attributes.resize(kept);
    handler->startElement(info);
    return !handler->hasErrors();
  }

  bool endElement(std::u16string_view, std::u16string_view localName) override {
    // Lowered before reporting, so an end tag carries its parent's depth: the root starts with 1
    // and ends with 0.
    --depth_;
    if (!handler) return true;
    assignCut(end_.name, localName, kNameMax);
    end_.depth = depth_;
    handler->endElement(end_);
    return !handler->hasErrors();
  }

  void characters(std::u16string_view text) override {
    if (!handler) return;
    // One unit that is not white space passes the whole run on, uncut and with its surrounding
    // blanks.
    for (char16_t c : text)
      if (!isWhite(c)) {
        handler->characters(std::u16string(text), depth_);
        return;
      }
  }

 private:
  int depth_ = 0;
  // end_ gets only a name and a depth, so its tagKind stays 0 and its attributes stay empty.
  XmlElementInfo start_, end_;
};

class CSaxErrorHandler : public IXmlSaxErrorHandler {
 public:
  IWXmlElementHandler* handler = nullptr;

  void error(int line, int column, std::u16string_view message, int code) override {
    report(line, column, message, code);
  }
  void fatalError(int line, int column, std::u16string_view message, int code) override {
    report(line, column, message, code);
  }

 private:
  void report(int line, int column, std::u16string_view message, int code) {
    if (handler) handler->error(line, column, cut(message, kMessageMax), code);
  }
};

}  // namespace

// Holds the reader together with the adapters whose addresses it is given, so those addresses stay
// fixed while the parser lives.
struct CXmlParser::Impl {
  CXmlSaxReader reader;
  CSaxContentHandler content;
  CSaxErrorHandler errors;
};

CXmlParser::CXmlParser() : impl_(std::make_unique<Impl>()) {
  impl_->reader.setContentHandler(&impl_->content);
  impl_->reader.setErrorHandler(&impl_->errors);
}

// Defined here because unique_ptr can delete Impl only where the type is complete.
CXmlParser::~CXmlParser() = default;

// The handler is not owned. With null, events are dropped and the parse still runs on.
void CXmlParser::setElementHandler(IWXmlElementHandler* handler) {
  impl_->content.handler = handler;
  impl_->errors.handler = handler;
}

bool CXmlParser::setFeature(const std::u16string& name, bool on) {
  return !name.empty() && impl_->reader.setFeature(name, on);
}

bool CXmlParser::addSchema(const std::u16string& namespaceUri, const std::string& schemaPath) {
  return impl_->reader.addSchema(namespaceUri, schemaPath);
}

void CXmlParser::deferSchema(const std::u16string& namespaceUri, const std::string& schemaPath) {
  impl_->reader.deferSchema(namespaceUri, schemaPath);
}

bool CXmlParser::parseURL(const std::string& path) { return impl_->reader.parseFile(path); }

void CXmlParser::setShortcut(CXmlSaxReader::ShortcutReader reader) {
  impl_->reader.setShortcut(std::move(reader));
}

bool CXmlParser::parseBytes(std::string_view bytes, const std::string& path) {
  return impl_->reader.parseBytes(bytes, path);
}
