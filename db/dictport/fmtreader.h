// The XML dictionary reader: turns XML dictionary files into table
// descriptions for the import, and checks an exported file against
// "dictport.xsd" of the start directory.  Paths are OEM texts.  Progress
// and errors go to the protocol; only the first error of a file is logged.
// A file whose parse fails contributes no table, not even those completed
// before the error.  Without validation a root other than TableList is
// skipped silently; element names compare without case, attribute names
// exactly.  A missing schema while validating throws std::runtime_error
// "Файл dictport.xsd не найден в каталоге запуска".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fmtcanonical.h"
#include "fmttable.h"
#include "xmlparser.h"

struct FmtReadCounts {
  int32_t filesParsed = 0;
  int32_t filesWithErrors = 0;
};

FmtTableList readXmlFile(const std::string& path, bool validate, FmtReadCounts* counts = nullptr);
FmtTableList readXmlDirectory(const std::string& dir, bool validate, FmtReadCounts* counts);
bool validateExportedFile(const std::string& path);

// The value of the attribute of exactly that name, empty when absent.
std::u16string attributeValue(const std::vector<XmlAttribute>& attributes,
                              std::u16string_view name);

class FmtElementHandler;
class CFmtReader;

// The export's checks of the files it writes, all through one reader whose
// schema is loaded with the first file.  Each check logs and answers as
// validateExportedFile does for the file (a missing schema throws), but
// reads the document from the bytes the writer still holds.
class CFmtExportValidator {
 public:
  CFmtExportValidator();
  ~CFmtExportValidator();
  bool validate(const std::string& path, std::string_view bytes);

 private:
  std::unique_ptr<CFmtReader> reader_;
};

class CFmtReader : public IWXmlElementHandler {
 public:
  CFmtReader();
  ~CFmtReader() override;

  bool parseFile(const std::string& path, const std::u16string& namespaceUri,
                 const std::string& schemaPath);
  bool validateFile(const std::string& path, const std::u16string& namespaceUri,
                    const std::string& schemaPath);
  bool parseDirectory(const std::string& dir, const std::u16string& namespaceUri,
                      const std::string& schemaPath, FmtReadCounts* counts);
  // Checks a document held in memory, the bytes of the file at path,
  // against the schema of an earlier prepareValidation, with the protocol
  // lines of validateFile.
  bool validateBytes(const std::string& path, std::string_view bytes);
  void prepareValidation(const std::u16string& namespaceUri, const std::string& schemaPath);
  FmtTableList takeTables() { return std::move(tables_); }

  void startElement(const XmlElementInfo& info) override;
  void characters(const std::u16string& text, int depth) override;
  void endElement(const XmlElementInfo& info) override;
  void error(int line, int column, const std::u16string& message, int code) override;
  bool hasErrors() override { return errorFlag_; }

  // For the element handlers.
  void push(std::unique_ptr<FmtElementHandler> handler);
  void pop();
  void setError() { errorFlag_ = true; }
  void addTable(std::shared_ptr<FmtTableElement> table) { tables_.push_back(std::move(table)); }
  // The fields of the table being read, gathered here until its end.
  std::vector<FmtFieldElement>& tableFields() { return tableFields_; }

 private:
  CXmlParser parser_;
  std::vector<std::unique_ptr<FmtElementHandler>> stack_;
  bool errorFlag_ = false;
  FmtTableList tables_;
  std::vector<FmtFieldElement> tableFields_;
  // Documents in the exporter's form skip the general parser (see
  // fmtcanonical.h): true until a schema other than the shipped one is set.
  bool canonicalReads_ = true;
  CFmtCanonicalReader canonical_;

  bool parseOne(const std::string& path, const std::string_view* bytes = nullptr);
  bool validateParsed(const std::string& path, const std::string_view* bytes);
  void resetToRoot();
};
