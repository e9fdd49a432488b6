/*
 * Runs the XML parser over a file, a directory or a document in memory and collects the tables
 * found. The reader receives the parser's events and passes each to the handler on top of its
 * stack, so a root handler must be pushed before a parse starts. The schema is set up by
 * prepareValidation, which must come before the first parse that is to be checked. Parser and
 * handlers share one error flag, which decides whether a file's tables are kept and has to be
 * cleared between files.
 */
#include "fmtreader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "files/fsdir.h"
#include "files/fsexe.h"
#include "files/fsname.h"
#include "files/fssysname.h"
#include "fmtcanonical.h"
#include "fmthandlers.h"
#include "fmtschema.h"
#include "fmttext.h"
#include "fmtxmlns.h"
#include "money/cp866lit.h"
#include "protocollog.h"

namespace {

std::string schemaPath() {
  std::string path = "dictport.xsd";
  fsStartDirPath(path, false);
  if (!fsExists(path.c_str()))
    throw std::runtime_error(cp866Lit("Файл dictport.xsd не найден в каталоге запуска").data());
  return path;
}

std::u16string namespaceFor(bool validate) { return validate ? kFmtNamespaceUri : u""; }

// Compares byte for byte, in binary mode so that line ends are not translated. Even a changed
// comment makes it another schema and sends every document through the general parser.
bool isShippedSchema(const std::string& systemPath) {
  std::ifstream in(systemPath, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text == fmtShippedSchema();
}

}  // namespace

std::u16string attributeValue(const std::vector<XmlAttribute>& attributes,
                              std::u16string_view name) {
  for (const XmlAttribute& a : attributes)
    if (a.name == name) return a.value;
  return {};
}

FmtTableList readXmlFile(const std::string& path, bool validate, FmtReadCounts* counts) {
  std::string schema = validate ? schemaPath() : std::string();
  CFmtReader reader;
  bool ok = reader.parseFile(path, namespaceFor(validate), schema);
  // A failed file gives an empty list, just as a dictionary without tables does; only the counts
  // tell the two apart.
  if (counts) *counts = {1, ok ? 0 : 1};
  return reader.takeTables();
}

FmtTableList readXmlDirectory(const std::string& dir, bool validate, FmtReadCounts* counts) {
  std::string schema = validate ? schemaPath() : std::string();
  CFmtReader reader;
  reader.parseDirectory(dir, namespaceFor(validate), schema, counts);
  return reader.takeTables();
}

bool validateExportedFile(const std::string& path) {
  std::string schema = schemaPath();
  CFmtReader reader;
  return reader.validateFile(path, kFmtNamespaceUri, schema);
}

CFmtExportValidator::CFmtExportValidator() = default;
CFmtExportValidator::~CFmtExportValidator() = default;

bool CFmtExportValidator::validate(const std::string& path, std::string_view bytes) {
  // Looked up for every file, not only the first, so a schema removed during the export still
  // throws.
  std::string schema = schemaPath();
  if (!reader_) {
    reader_ = std::make_unique<CFmtReader>();
    // Done once per validator: the schema set here serves all later files.
    reader_->prepareValidation(kFmtNamespaceUri, schema);
  }
  return reader_->validateBytes(path, bytes);
}

// Files in the exporter's own form are read without the general parser
// while nothing is checked or the schema is the shipped one, which they
// are known to meet.
CFmtReader::CFmtReader() {
  // The parser keeps a pointer to this reader, and the shortcut captures it too, so the object
  // must stay at its address. The shortcut looks at canonicalReads_ on each call and so follows a
  // later prepareValidation.
  parser_.setElementHandler(this);
  parser_.setShortcut([this](std::string_view bytes, IXmlSaxContentHandler& content) {
    return canonicalReads_ ? canonical_.read(bytes, content) : CXmlSaxReader::Shortcut::declined;
  });
}

CFmtReader::~CFmtReader() {
  // The parser is detached first so that it cannot call into a reader being destroyed. Handlers
  // then go from the top down, children before the parents they point to.
  parser_.setElementHandler(nullptr);
  while (!stack_.empty()) stack_.pop_back();
}

void CFmtReader::push(std::unique_ptr<FmtElementHandler> handler) {
  stack_.push_back(std::move(handler));
}

void CFmtReader::pop() { stack_.pop_back(); }

void CFmtReader::startElement(const XmlElementInfo& info) {
  if (!stack_.empty()) stack_.back()->startElement(info);
}

void CFmtReader::characters(const std::u16string& text, int depth) {
  if (!stack_.empty()) stack_.back()->characters(text, depth);
}

void CFmtReader::endElement(const XmlElementInfo& info) {
  // The handler usually deletes itself in this call, so nothing may use it afterwards.
  if (!stack_.empty()) stack_.back()->endElement(info);
}

void CFmtReader::error(int line, int column, const std::u16string& message, int code) {
  // The flag may also have been set by a handler through setError; the parser's message that
  // follows is then not logged.
  if (errorFlag_) return;
  ProtocolLog::printf(
      cp866Lit("*** ERROR Ошибка разбора XML: line %d, column %d: %s, errorCode=%d").data(), line,
      column, wideToNarrow(message).c_str(), code);
  errorFlag_ = true;
}

void CFmtReader::prepareValidation(const std::u16string& namespaceUri,
                                   const std::string& schemaPath) {
  // An empty namespace means reading without checks: the parser's settings and canonicalReads_
  // stay as they are.
  if (namespaceUri.empty()) return;
  std::string systemPath = fsToSysName(schemaPath.c_str());
  parser_.setFeature(u"schema-validation", true);
  // Keeps a document from naming a schema of its own; it is checked against the one set here.
  parser_.setFeature(u"use-schema-location", false);
  // The shipped schema loads; it is loaded only for a document that is not
  // in the exporter's form, so a run of exported files never needs Xerces.
  canonicalReads_ = namespaceUri == kFmtNamespaceUri && isShippedSchema(systemPath);
  // Another schema is added at once, since no document can then take the shortcut round it.
  if (canonicalReads_)
    parser_.deferSchema(namespaceUri, systemPath);
  else
    parser_.addSchema(namespaceUri, systemPath);
}

// One file's parse, from the bytes given or else read from the file.  A
// file that fails gives back the tables it completed before the failure: a
// half-read file must not reach the database.
bool CFmtReader::parseOne(const std::string& path, const std::string_view* bytes) {
  // The list may already hold tables of earlier files. With 5 before and 2 completed when the file
  // fails, it is cut back to 5.
  size_t before = tables_.size();
  std::string systemPath = fsToSysName(path.c_str());
  bool parsed = bytes ? parser_.parseBytes(*bytes, systemPath) : parser_.parseURL(systemPath);
  // Both are needed: a handler can refuse an element through setError although the XML itself is
  // well formed. The flag is not cleared here, so callers must start with it clear.
  bool ok = parsed && !errorFlag_;
  if (!ok) tables_.resize(before);
  return ok;
}

bool CFmtReader::parseFile(const std::string& path, const std::u16string& namespaceUri,
                           const std::string& schemaPath) {
  prepareValidation(namespaceUri, schemaPath);
  push(std::make_unique<RootHandler>(this));
  ProtocolLog::printf(cp866Lit("Парсим файл %s").data(), path.c_str());
  bool ok = parseOne(path);
  ProtocolLog::printf(ok ? cp866Lit("Разбор XML файла %s завершился успешно.").data()
                         : cp866Lit("*** ERROR Разбор XML файла %s завершился с ошибками.").data(),
                      path.c_str());
  pop();
  return ok;
}

bool CFmtReader::validateFile(const std::string& path, const std::u16string& namespaceUri,
                              const std::string& schemaPath) {
  // Missing arguments are refused before anything is logged.
  if (path.empty() || namespaceUri.empty() || schemaPath.empty()) return false;
  prepareValidation(namespaceUri, schemaPath);
  return validateParsed(path, nullptr);
}

bool CFmtReader::validateBytes(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  // One reader checks many files; a flag left from a bad one would fail all that follow and
  // silence their messages.
  errorFlag_ = false;
  return validateParsed(path, &bytes);
}

bool CFmtReader::validateParsed(const std::string& path, const std::string_view* bytes) {
  ProtocolLog::printf(cp866Lit("Валидация файла %s").data(), path.c_str());
  // A document in the exporter's form meets the shipped schema, and its
  // events would reach no handler but the empty root's: the scan alone is
  // the check.
  bool ok = bytes && canonicalReads_ && canonical_.isCanonical(*bytes);
  if (!ok) {
    // This root gives every child an UnknownHandler, so the parse checks the document without
    // building tables.
    push(std::make_unique<EmptyRootHandler>(this));
    ok = parseOne(path, bytes);
    pop();
  }
  ProtocolLog::printf(ok ? cp866Lit("Валидация файла %s завершена.").data()
                         : cp866Lit("*** ERROR Валидация файла %s завершена с ошибками.").data(),
                      path.c_str());
  return ok;
}

// All files share one root handler and one table list. If nothing matches the pattern, the counts
// stay zero and the result is true.
bool CFmtReader::parseDirectory(const std::string& dir, const std::u16string& namespaceUri,
                                const std::string& schemaPath, FmtReadCounts* counts) {
  prepareValidation(namespaceUri, schemaPath);
  push(std::make_unique<RootHandler>(this));
  FmtReadCounts seen;
  bool ok = true;
  std::string pattern = fsMakePath(dir.c_str(), "*.xml", nullptr);
  if (DirScan* scan = fsDirOpen(pattern.c_str(), kDirMatchingFiles, nullptr)) {
    do {
      std::string path = fsMakePath(dir.c_str(), scan->name.c_str(), nullptr);
      errorFlag_ = false;
      ProtocolLog::printf(cp866Lit("Парсим файл %s").data(), path.c_str());
      ++seen.filesParsed;
      // A file that broke off inside a field leaves the handlers of field, table and list on the
      // stack. They must go, or the next file's first element would be taken for a child of that
      // field.
      resetToRoot();
      ok = parseOne(path);
      // A bad file is counted and logged, but the scan goes on, and the tables of the other files
      // are kept.
      if (!ok) {
        ++seen.filesWithErrors;
        ProtocolLog::printf(cp866Lit("*** ERROR Разбор XML файла %s завершился с ошибками.").data(),
                            path.c_str());
      }
    } while (fsDirNext(scan) == 0);
    fsDirClose(scan);
  }
  pop();
  if (counts) *counts = seen;
  return ok;
}

void CFmtReader::resetToRoot() {
  while (!stack_.empty() && !stack_.back()->isRoot()) stack_.pop_back();
  // With an empty stack, events would be dropped silently and the file would seem to hold no
  // tables, so this throws instead.
  if (stack_.empty())
    throw std::runtime_error(cp866Lit("Отсутствует корневой обработчик XML").data());
}
