// The reader's own side: the handlers, the settings and the shortcut, with
// the general parser (xmlsaxengine.h) made on first need and told then
// everything it was told before.
#include "xml/xmlsax.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "os/osmodule.h"
#include "xml/xmlsaxengine.h"

namespace {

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

// The module is loaded once for the process and stays: the engines it made
// live until their readers end, and Xerces ends with the process.
XmlSaxEngineMaker engineMaker(std::string& failure) {
  static std::string why;
  static XmlSaxEngineMaker maker = [] {
    void* module = osModuleLoad(kXmlSaxEngineModule);
    void* entry = module ? osModuleSymbol(module, kXmlSaxEngineEntry) : nullptr;
    if (!entry) why = osModuleError();
    return reinterpret_cast<XmlSaxEngineMaker>(entry);
  }();
  failure = why;
  return maker;
}

std::u16string ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

struct CXmlSaxReader::Impl {
  IXmlSaxContentHandler* content = nullptr;
  IXmlSaxErrorHandler* errors = nullptr;
  bool validating = false;
  ShortcutReader shortcut;
  std::vector<std::pair<std::u16string, std::string>> deferred;  // schemas not yet loaded
  std::unique_ptr<IXmlSaxEngine> engine;

  // The engine, made on first use; null when the module cannot be loaded,
  // which is then reported as an unreadable document.
  IXmlSaxEngine* general() {
    if (!engine) {
      std::string failure;
      XmlSaxEngineMaker make = engineMaker(failure);
      if (!make) {
        if (errors)
          errors->fatalError(0, 0, u"The XML parser cannot be loaded: " + ascii(failure),
                             kXmlSaxUnreadable);
        return nullptr;
      }
      engine.reset(make());
      engine->setHandlers(content, errors);
      engine->validate(validating);
    }
    auto schemas = std::exchange(deferred, {});
    for (const auto& [uri, path] : schemas) loadSchema(*engine, uri, path);
    return engine.get();
  }

  static bool loadSchema(IXmlSaxEngine& engine, std::u16string_view uri, const std::string& path) {
    std::string bytes;
    bool read = readWholeFile(path, bytes).empty();
    return engine.addSchema(uri, path, read ? &bytes : nullptr);
  }
};

CXmlSaxReader::CXmlSaxReader() : impl_(std::make_unique<Impl>()) {}

CXmlSaxReader::~CXmlSaxReader() = default;

void CXmlSaxReader::setContentHandler(IXmlSaxContentHandler* handler) {
  impl_->content = handler;
  if (impl_->engine) impl_->engine->setHandlers(impl_->content, impl_->errors);
}

void CXmlSaxReader::setErrorHandler(IXmlSaxErrorHandler* handler) {
  impl_->errors = handler;
  if (impl_->engine) impl_->engine->setHandlers(impl_->content, impl_->errors);
}

bool CXmlSaxReader::setFeature(std::u16string_view name, bool on) {
  if (name == u"schema-validation") {
    impl_->validating = on;
    if (impl_->engine) impl_->engine->validate(on);
    return true;
  }
  return name == u"use-schema-location" && !on;
}

bool CXmlSaxReader::addSchema(std::u16string_view namespaceUri, const std::string& path) {
  IXmlSaxEngine* engine = impl_->general();
  return engine && Impl::loadSchema(*engine, namespaceUri, path);
}

void CXmlSaxReader::deferSchema(std::u16string_view namespaceUri, const std::string& path) {
  // A later schema for the namespace replaces an earlier one not yet loaded.
  std::erase_if(impl_->deferred, [&](const auto& named) { return named.first == namespaceUri; });
  impl_->deferred.emplace_back(namespaceUri, path);
}

bool CXmlSaxReader::parseFile(const std::string& path) {
  std::string bytes;
  std::u16string problem = readWholeFile(path, bytes);
  if (!problem.empty()) {
    if (IXmlSaxEngine* engine = impl_->general()) engine->reportUnreadable(problem, path);
    return false;
  }
  return parseBytes(bytes, path);
}

void CXmlSaxReader::setShortcut(ShortcutReader reader) { impl_->shortcut = std::move(reader); }

bool CXmlSaxReader::parseBytes(std::string_view bytes, const std::string& path) {
  if (impl_->shortcut && impl_->content) {
    const Shortcut taken = impl_->shortcut(bytes, *impl_->content);
    if (taken != Shortcut::declined) return taken == Shortcut::read;
  }
  IXmlSaxEngine* engine = impl_->general();
  return engine && engine->parseBytes(bytes, path);
}
