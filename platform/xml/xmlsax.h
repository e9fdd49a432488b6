// A SAX reader with a schema cache, over Xerces-C 3.2, which is loaded only
// when a document or schema needs it (xmlsaxengine.h).
//
// Events go to one content handler and errors to one error handler; a
// content handler that answers false stops the parse at that event.  With
// "schema-validation" on, documents are checked against the schemas added
// with addSchema (one per target namespace; adding one again replaces it).
// The reader never fetches anything a document names: no network, no
// external DTD or entity, no schema location taken from the document
// ("use-schema-location" can only be switched off).  Names, values and
// messages are UTF-16; file paths are UTF-8.
//
// Hostile documents end in bounded time: a document type declaration is
// refused (so no entity of a document's own can be expanded, and a limit
// on entity expansion stands behind that), elements nested deeper than
// kXmlSaxMaxDepth end the parse with an error, and only regular files are
// read (a FIFO or device counts as a file that cannot be read).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct XmlSaxAttribute {
  std::u16string_view localName;
  std::u16string_view value;
};

class IXmlSaxContentHandler {
 public:
  virtual ~IXmlSaxContentHandler() = default;
  virtual void startDocument() = 0;
  // Answer false to stop the parse.
  virtual bool startElement(std::u16string_view uri, std::u16string_view localName,
                            const std::vector<XmlSaxAttribute>& attributes) = 0;
  virtual bool endElement(std::u16string_view uri, std::u16string_view localName) = 0;
  virtual void characters(std::u16string_view text) = 0;
};

class IXmlSaxErrorHandler {
 public:
  virtual ~IXmlSaxErrorHandler() = default;
  // One call per error; a fatal error ends the parse after it.  Line and
  // column are 0 when the error has no place in the document.
  virtual void error(int line, int column, std::u16string_view message, int code) = 0;
  virtual void fatalError(int line, int column, std::u16string_view message, int code) = 0;
};

// The deepest element nesting a document may have.
constexpr int kXmlSaxMaxDepth = 64;

// Error codes passed to the error handler.
enum {
  kXmlSaxInvalid = 1,     // the document breaks the schema
  kXmlSaxMalformed = 2,   // the document is not well-formed XML
  kXmlSaxUnreadable = 3,  // the file or the schema cannot be read
};

class CXmlSaxReader {
 public:
  CXmlSaxReader();
  ~CXmlSaxReader();
  CXmlSaxReader(const CXmlSaxReader&) = delete;
  CXmlSaxReader& operator=(const CXmlSaxReader&) = delete;

  void setContentHandler(IXmlSaxContentHandler* handler);
  void setErrorHandler(IXmlSaxErrorHandler* handler);
  // "schema-validation" (on or off) and "use-schema-location" (off only);
  // false for any other name or value.
  bool setFeature(std::u16string_view name, bool on);
  // Loads the schema in the file for the namespace; false, with the cache
  // left without a schema for it, when the file cannot be read, is not a
  // schema or names another target namespace.
  bool addSchema(std::u16string_view namespaceUri, const std::string& path);
  // Names the schema for the namespace and loads it, as addSchema does,
  // only before the first document the general parser reads: for a schema
  // known to load, which a run whose documents all go to the shortcut
  // never needs.
  void deferSchema(std::u16string_view namespaceUri, const std::string& path);
  // True when the whole file was read without any error and no handler
  // stopped the parse.
  bool parseFile(const std::string& path);
  // The same for a document already in memory, the bytes of the file at
  // path (which names it in messages and is not read), under the same
  // limits as a file.
  bool parseBytes(std::string_view bytes, const std::string& path);

  // How a shortcut took a document: not at all (before any event), read
  // without error, or stopped by the content handler.
  enum class Shortcut { declined, read, stopped };
  // A reader of its own for documents it recognises, asked first by every
  // parse: it hands such a document's events to the content handler as
  // the parse would, and declines every other document.  Empty: none.
  using ShortcutReader = std::function<Shortcut(std::string_view, IXmlSaxContentHandler&)>;
  void setShortcut(ShortcutReader reader);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
