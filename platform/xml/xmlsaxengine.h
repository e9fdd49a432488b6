// The general parser behind CXmlSaxReader: Xerces-C in the module
// "ktxmlengine", which a reader loads the first time it needs it, so that a
// program whose documents all go to its shortcut never maps Xerces and the
// libraries Xerces needs.  The module's one entry, kXmlSaxEngineEntry, makes
// an engine; the reader passes it everything it was told before.
#pragma once

#include <string>
#include <string_view>

#include "xml/xmlsax.h"

class IXmlSaxEngine {
 public:
  virtual ~IXmlSaxEngine() = default;
  virtual void setHandlers(IXmlSaxContentHandler* content, IXmlSaxErrorHandler* errors) = 0;
  virtual void validate(bool on) = 0;
  // The schema's bytes, or null when its file could not be read; as
  // CXmlSaxReader::addSchema answers.
  virtual bool addSchema(std::u16string_view namespaceUri, const std::string& path,
                         const std::string* bytes) = 0;
  // Reads the document, as CXmlSaxReader::parseBytes does without a shortcut.
  virtual bool parseBytes(std::string_view bytes, const std::string& path) = 0;
  // Reports that the file at path could not be read, for the reason given.
  virtual void reportUnreadable(std::u16string_view reason, const std::string& path) = 0;
};

extern "C" __attribute__((visibility("default"))) IXmlSaxEngine* ktXmlSaxEngineMake();
using XmlSaxEngineMaker = IXmlSaxEngine* (*)();
inline constexpr const char* kXmlSaxEngineModule = "ktxmlengine";
inline constexpr const char* kXmlSaxEngineEntry = "ktXmlSaxEngineMake";
