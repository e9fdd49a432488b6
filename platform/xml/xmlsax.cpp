// The reader is a progressive Xerces SAX2 parse, so that a handler's "stop"
// ends the parse between two events instead of unwinding through Xerces.
#include "xml/xmlsax.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>

using namespace xercesc;

namespace {

std::u16string_view view(const XMLCh* text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

std::u16string utf16(const std::string& utf8) {
  TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(utf8.data()), utf8.size(), "UTF-8");
  return std::u16string(wide.str() ? wide.str() : u"", wide.length());
}

// Regular files only: a FIFO or a device named like a document would block
// the reader or never end, so the open does not wait and the kind is
// checked.  The reason a file was not read, empty when it was.
std::u16string readWholeFile(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return u"Unable to read file ";
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return u"Not a regular file: ";
  }
  bytes.clear();
  char chunk[65536];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, size_t(got));
  ::close(fd);
  return got == 0 ? u"" : u"Unable to read file ";
}

// Turns Xerces callbacks into calls on the reader's handlers and remembers
// whether the parse must stop or has failed.
class CSaxBridge : public DefaultHandler {
 public:
  IXmlSaxContentHandler* content = nullptr;
  IXmlSaxErrorHandler* errors = nullptr;
  bool quiet = false;  // errors are counted but not passed on
  bool stopped = false;
  bool failed = false;

  void reset() {
    stopped = failed = false;
    depth_ = 0;
  }

  void setDocumentLocator(const Locator* const locator) override { locator_ = locator; }

  void startDocument() override {
    depth_ = 0;
    if (content && !stopped) content->startDocument();
  }
  // The documents read here never need a document type declaration, and its
  // entities are the way to make a small file expand without end.
  void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    refuse(u"A document type declaration (DOCTYPE) is not allowed");
  }
  void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const,
                    const Attributes& attrs) override {
    if (stopped) return;
    if (++depth_ > kXmlSaxMaxDepth) {
      refuse(u"Elements are nested deeper than " + depthText() + u" levels");
      return;
    }
    if (!content) return;
    attributes_.clear();
    for (XMLSize_t i = 0; i < attrs.getLength(); ++i)
      attributes_.push_back({view(attrs.getLocalName(i)), view(attrs.getValue(i))});
    if (!content->startElement(view(uri), view(localname), attributes_)) stopped = true;
  }
  void endElement(const XMLCh* const uri, const XMLCh* const localname,
                  const XMLCh* const) override {
    --depth_;
    if (!content || stopped) return;
    if (!content->endElement(view(uri), view(localname))) stopped = true;
  }
  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    if (content && !stopped) content->characters(std::u16string_view(chars, length));
  }

  void error(const SAXParseException& e) override { report(e, false, kXmlSaxInvalid); }
  void fatalError(const SAXParseException& e) override { report(e, true, kXmlSaxMalformed); }
  void warning(const SAXParseException&) override {}

  // Refuses every entity a document or schema names: with the default
  // resolution switched off, a null answer leaves the entity unresolved and
  // Xerces reports it instead of opening anything.
  InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override { return nullptr; }

  void reportPlain(std::u16string_view message, int code) {
    failed = true;
    if (errors && !quiet) errors->fatalError(0, 0, message, code);
  }

 private:
  std::vector<XmlSaxAttribute> attributes_;
  const Locator* locator_ = nullptr;
  int depth_ = 0;

  static std::u16string depthText() {
    std::string digits = std::to_string(kXmlSaxMaxDepth);
    return std::u16string(digits.begin(), digits.end());
  }

  // A fatal error at the parser's place that ends the parse at once.
  void refuse(std::u16string_view message) {
    failed = stopped = true;
    if (!errors || quiet) return;
    int line = locator_ ? int(locator_->getLineNumber()) : 0;
    int column = locator_ ? int(locator_->getColumnNumber()) : 0;
    errors->fatalError(line, column, message, kXmlSaxMalformed);
  }

  void report(const SAXParseException& e, bool fatal, int code) {
    failed = true;
    if (!errors || quiet) return;
    int line = int(e.getLineNumber()), column = int(e.getColumnNumber());
    if (fatal)
      errors->fatalError(line, column, view(e.getMessage()), code);
    else
      errors->error(line, column, view(e.getMessage()), code);
  }
};

// Xerces is initialised once for the process and ended at its exit: ending
// it with the last reader would throw away the tables it builds on first use
// (the character classes of schema patterns among them), and a program that
// validates one file after another would build them again for every file.
struct XercesProcess {
  XercesProcess() { XMLPlatformUtils::Initialize(); }
  ~XercesProcess() { XMLPlatformUtils::Terminate(); }
};

struct XercesUse {
  XercesUse() { static XercesProcess process; }
};

}  // namespace

// Entity references a document may expand in all: none of ours needs any
// beyond the predefined ones, so this only stops a runaway expansion.
constexpr XMLSize_t kEntityExpansionLimit = 1000;

struct CXmlSaxReader::Impl {
  XercesUse xerces;
  CSaxBridge bridge;
  ShortcutReader shortcut;
  SecurityManager security;
  std::unique_ptr<XMLGrammarPool> pool{new XMLGrammarPoolImpl(XMLPlatformUtils::fgMemoryManager)};
  std::unique_ptr<SAX2XMLReader> reader{
      XMLReaderFactory::createXMLReader(XMLPlatformUtils::fgMemoryManager, pool.get())};

  Impl() {
    reader->setContentHandler(&bridge);
    reader->setErrorHandler(&bridge);
    reader->setEntityResolver(&bridge);
    reader->setLexicalHandler(&bridge);
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    reader->setProperty(XMLUni::fgXercesSecurityManager, &security);
    reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(XMLUni::fgXercesLoadSchema, false);
    reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setFeature(XMLUni::fgXercesSkipDTDValidation, true);
    reader->setFeature(XMLUni::fgXercesCacheGrammarFromParse, false);
    reader->setFeature(XMLUni::fgXercesUseCachedGrammarInParse, true);
    validate(false);
  }
  ~Impl() {
    reader.reset();
    pool.reset();
  }

  void validate(bool on) {
    reader->setFeature(XMLUni::fgSAX2CoreValidation, on);
    reader->setFeature(XMLUni::fgXercesDynamic, false);
    reader->setFeature(XMLUni::fgXercesSchema, on);
  }

  // Xerces answers an absent key with an exception.
  void dropGrammar(const XMLCh* uri) {
    try {
      delete pool->orphanGrammar(uri);
    } catch (const XMLException&) {
    }
  }

  // Runs the parse token by token until the end, a fatal error or a stop.
  void run(InputSource& source) {
    XMLPScanToken token;
    try {
      bool more = reader->parseFirst(source, token);
      while (more && !bridge.stopped) more = reader->parseNext(token);
      if (bridge.stopped) reader->parseReset(token);
    } catch (const XMLException& e) {
      bridge.reportPlain(view(e.getMessage()), kXmlSaxUnreadable);
    } catch (const SAXException& e) {
      bridge.reportPlain(view(e.getMessage()), kXmlSaxMalformed);
    } catch (const OutOfMemoryException&) {
      bridge.reportPlain(u"Out of memory", kXmlSaxUnreadable);
    }
  }
};

CXmlSaxReader::CXmlSaxReader() : impl_(std::make_unique<Impl>()) {}

CXmlSaxReader::~CXmlSaxReader() = default;

void CXmlSaxReader::setContentHandler(IXmlSaxContentHandler* handler) {
  impl_->bridge.content = handler;
}

void CXmlSaxReader::setErrorHandler(IXmlSaxErrorHandler* handler) {
  impl_->bridge.errors = handler;
}

bool CXmlSaxReader::setFeature(std::u16string_view name, bool on) {
  if (name == u"schema-validation") {
    impl_->validate(on);
    return true;
  }
  return name == u"use-schema-location" && !on;
}

bool CXmlSaxReader::addSchema(std::u16string_view namespaceUri, const std::string& path) {
  std::u16string uri(namespaceUri);
  impl_->dropGrammar(uri.c_str());
  std::string bytes;
  if (!readWholeFile(path, bytes).empty()) return false;
  std::u16string systemId = utf16(path);
  MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                           systemId.c_str());
  CSaxBridge& bridge = impl_->bridge;
  bridge.reset();
  bridge.quiet = true;
  Grammar* grammar = nullptr;
  try {
    grammar = impl_->reader->loadGrammar(source, Grammar::SchemaGrammarType, true);
  } catch (const XMLException&) {
    bridge.failed = true;
  } catch (const SAXException&) {
    bridge.failed = true;
  } catch (const OutOfMemoryException&) {
    bridge.failed = true;
  }
  bridge.quiet = false;
  bool ok = grammar && !bridge.failed && view(grammar->getTargetNamespace()) == namespaceUri;
  if (!ok) {
    // A grammar of another namespace, or a half-loaded one, must not stay cached.
    if (grammar) impl_->dropGrammar(grammar->getTargetNamespace());
    impl_->dropGrammar(uri.c_str());
  }
  bridge.reset();
  return ok;
}

bool CXmlSaxReader::parseFile(const std::string& path) {
  std::string bytes;
  std::u16string problem = readWholeFile(path, bytes);
  if (!problem.empty()) {
    impl_->bridge.reset();
    impl_->bridge.reportPlain(problem + utf16(path), kXmlSaxUnreadable);
    return false;
  }
  return parseBytes(bytes, path);
}

void CXmlSaxReader::setShortcut(ShortcutReader reader) { impl_->shortcut = std::move(reader); }

bool CXmlSaxReader::parseBytes(std::string_view bytes, const std::string& path) {
  CSaxBridge& bridge = impl_->bridge;
  bridge.reset();
  if (impl_->shortcut && bridge.content) {
    const Shortcut taken = impl_->shortcut(bytes, *bridge.content);
    if (taken != Shortcut::declined) return taken == Shortcut::read;
  }
  std::u16string systemId = utf16(path);
  MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                           systemId.c_str());
  impl_->run(source);
  return !bridge.stopped && !bridge.failed;
}
