// The general parser of CXmlSaxReader, the module "ktxmlengine": a
// progressive Xerces SAX2 parse, so that a handler's "stop" ends the parse
// between two events instead of unwinding through Xerces.
#include <memory>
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

#include "xml/xmlsaxengine.h"

using namespace xercesc;

namespace {

std::u16string_view view(const XMLCh* text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

std::u16string utf16(const std::string& utf8) {
  TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(utf8.data()), utf8.size(), "UTF-8");
  return std::u16string(wide.str() ? wide.str() : u"", wide.length());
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

// Entity references a document may expand in all: none of ours needs any
// beyond the predefined ones, so this only stops a runaway expansion.
constexpr XMLSize_t kEntityExpansionLimit = 1000;

struct CXercesEngine final : IXmlSaxEngine {
  XercesUse xerces;
  CSaxBridge bridge;
  SecurityManager security;
  std::unique_ptr<XMLGrammarPool> pool{new XMLGrammarPoolImpl(XMLPlatformUtils::fgMemoryManager)};
  std::unique_ptr<SAX2XMLReader> reader{
      XMLReaderFactory::createXMLReader(XMLPlatformUtils::fgMemoryManager, pool.get())};

  CXercesEngine() {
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
  ~CXercesEngine() override {
    reader.reset();
    pool.reset();
  }

  void validate(bool on) override {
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

  void setHandlers(IXmlSaxContentHandler* content, IXmlSaxErrorHandler* errors) override {
    bridge.content = content;
    bridge.errors = errors;
  }

  bool addSchema(std::u16string_view namespaceUri, const std::string& path,
                 const std::string* bytes) override {
    std::u16string uri(namespaceUri);
    dropGrammar(uri.c_str());
    if (!bytes) return false;
    std::u16string systemId = utf16(path);
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes->data()), bytes->size(),
                             systemId.c_str());
    bridge.reset();
    bridge.quiet = true;
    Grammar* grammar = nullptr;
    try {
      grammar = reader->loadGrammar(source, Grammar::SchemaGrammarType, true);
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
      if (grammar) dropGrammar(grammar->getTargetNamespace());
      dropGrammar(uri.c_str());
    }
    bridge.reset();
    return ok;
  }

  bool parseBytes(std::string_view bytes, const std::string& path) override {
    bridge.reset();
    std::u16string systemId = utf16(path);
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                             systemId.c_str());
    run(source);
    return !bridge.stopped && !bridge.failed;
  }

  void reportUnreadable(std::u16string_view reason, const std::string& path) override {
    bridge.reset();
    bridge.reportPlain(std::u16string(reason) + utf16(path), kXmlSaxUnreadable);
  }
};

}  // namespace

extern "C" IXmlSaxEngine* ktXmlSaxEngineMake() { return new CXercesEngine; }
