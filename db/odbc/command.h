// KTDCommandO: one ODBC statement behind "IKTCmd".  It is created with its
// cursor settings and statement text, binds parameter and column sets from
// the client's binding records (each set named by its accessor id),
// executes prepared or direct, and fetches rows one by one or in blocks,
// moving every value between the client's buffers and its own ODBC buffers
// through the conversions of its bindings.
//
// Parameter texts of national type are wrapped in to_char() before an
// execution.  Large values bound without client memory travel by file name
// (or by a data pointer) and are sent as data at execution, in pieces; each
// execution can trace its statement text and the text with the parameters'
// literals in place of the markers (the key SQLQUERYTRACEMODE).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "conversions.h"
#include "handles.h"

class KTDConnectionO;

// One row of a large-object record in file form: the value travels by the
// file it names, else by the client's data pointer, and is sent at
// execution.  The record's element array is its ODBC buffer and the token
// the driver returns when it asks for the value.
struct LobElement {
  std::string fileName;  // empty: no file
  const void* data = nullptr;
  int32_t length = 0;
  SQLSMALLINT cType = SQL_C_BINARY;
};

// One bound parameter or result column.
struct OdbcBinding {
  int32_t serial = 0;
  bool isReturn = false;
  bool isColumn = false;
  bool isNational = false;
  uint16_t ordinal = 0;
  SQLSMALLINT ioType = SQL_PARAM_INPUT;
  SQLSMALLINT cType = 0;
  SQLSMALLINT sqlType = 0;
  int32_t clientLength = 0;
  int32_t elementSize = 0;
  int32_t* clientIndicator = nullptr;
  std::vector<char> buffer;  // rows x elementSize bytes
  void* clientData = nullptr;
  uint32_t valueType = 0;
  std::vector<SQLLEN> indicators;  // one per row
  ConvPair conv;
  tagKTDBINDING* clientBindings = nullptr;
  int32_t clientCount = 0;
  std::vector<LobElement> lobs;  // file form only: one element per row

  bool fileForm() const { return !lobs.empty(); }
  // What ODBC is given as the value buffer: the element array in file form.
  char* moduleBuffer() { return fileForm() ? reinterpret_cast<char*>(lobs.data()) : buffer.data(); }
};

class KTDCommandO : public KTDCmdBase {
 public:
  explicit KTDCommandO(KTDConnectionO* con);
  ~KTDCommandO() override;

  void Init(int32_t count, tagKTDPROPERTY* props) override;
  int32_t ReportError(KTDErrBase* err) override;
  void Bind(int32_t count, tagKTDBINDING* bindings, int32_t* accessorId) override;
  void Cancel() override;
  int32_t Execute(int32_t count, tagKTDPROPERTY* props, int32_t accessorId) override;
  int32_t Fetch(int32_t accessorId, int32_t orientation, int32_t offset,
                int32_t* rowsFetched) override;
  void UpdateRow(int32_t accessorId) override;
  void AddRow(int32_t accessorId) override;
  void DeleteRow(int32_t unused) override;
  int32_t Describe(int32_t kind, int32_t* count, tagKTDDESCRIBEITEM* items) override;
  void GetAttribute(int32_t id, uint32_t type, void* out) override;
  void CloseCursor(int32_t mode) override;
  int32_t GetData(int32_t column, void* buffer, int32_t* length) override;
  void WriteBlob(int32_t column, const void* data, int32_t* length) override;
  void SetBlobFilename(int32_t column, const char* fileName) override;
  void GetBlobFilename(int32_t column, char* buffer, size_t size) override;
  int32_t MoreResults() override;
  void SetAttribute(int32_t id, uint32_t type, void* value) override;

  // The value type, size, nullability and digits of an ODBC column or
  // parameter description.
  static void MapSqlType(tagKTDDESCRIBEITEM* item, SQLULEN columnSize, SQLSMALLINT digits,
                         SQLSMALLINT sqlType, SQLSMALLINT nullable, bool checkNumber10);
  // The statement text with the national input parameters of the set
  // wrapped in to_char(); markers in quotes and comments are left alone.
  std::string WrapNationalParams(int32_t accessorId, const std::string& text) const;
  // True when the set has a national input parameter to wrap.
  bool HasNationalParams(int32_t accessorId) const;
  // Maps an ODBC return code: success 3, no data 256, else "General fault.".
  int32_t CheckRc(SQLRETURN rc);
  // The statement text with each marker outside quotes replaced by the next
  // parameter text; null with *error 1 for a quote left open, 2 for more
  // markers than texts, 3 for no memory (0 otherwise).
  static char* ExpandQueryText(const char* text, const std::vector<std::string>* values,
                               int* error);

 private:
  static constexpr const char* kSource = "KTDCommandO";
  enum Direction { kToDatabase, kFromDatabase };
  using BindingMap = std::multimap<int32_t, OdbcBinding>;

  KTDConnectionO* con() const;
  [[noreturn]] void raise(KTDErrKind kind, int line);
  void reportInvalid(KTDErrKind kind, int line);
  void setStmtAttr(tagKTDPROPERTY& prop, SQLINTEGER attr, SQLULEN value);
  void applyCreateProperty(tagKTDPROPERTY& prop);
  std::string convertStatementText(std::string text) const;
  ConvContext convContext() const;

  bool chooseBuffer(OdbcBinding& b, int32_t rows, const tagKTDBINDING& entry);
  bool IsNationalParam(uint16_t ordinal, bool national) const;
  void AddBinding(int32_t accessorId, OdbcBinding&& b);
  void BindResult(int32_t accessorId, int mode);
  void bindParameters(int32_t accessorId);
  void bindColumns(int32_t accessorId);
  void BindColumns(int32_t accessorId);
  void MoveValues(OdbcBinding& b, Direction direction, char* literal = nullptr);
  void MoveParamsIn(std::vector<std::string>* literals);
  void traceParameter(const OdbcBinding& b, const char* data, char* literal) const;
  void traceStatement(const std::vector<std::string>& literals) const;
  // Data at execution (blobtransfer.cpp): serves every request of the
  // driver until it stops asking; the driver's final answer.
  SQLRETURN sendDataAtExecution();
  // Sends one element's value with SQLPutData, the file in pieces; convert
  // applies the text conversion of its C type.  The last driver answer.
  // indicator is the row's data-at-execution length word: a file must match
  // the length a driver that needs it was told.
  SQLRETURN putLobElement(const LobElement& e, SQLLEN indicator, bool convert);
  // Adds the bytes handed to the driver to *sent.
  SQLRETURN putPiece(SQLSMALLINT cType, char* piece, size_t n, bool convert, SQLLEN* sent);
  OdbcBinding& FindBindingByBuffer(int32_t accessorId, const void* token);
  // The large-object column of the set whose array, or whose element of
  // the row, the token is.
  OdbcBinding& FindColumnByElement(int32_t accessorId, const void* token, size_t row);
  OdbcBinding& findLobRecord(int32_t column);
  [[noreturn]] void cannotOpenLob(const std::string& name, int error);
  [[noreturn]] void cancelAndRaise(KTDErrKind kind, int line);
  void CopyOutParams();
  void FreeStmt(int flags);
  int32_t DescribeColumns(int32_t* count, tagKTDDESCRIBEITEM* items);
  int32_t DescribeParams(int32_t* count, tagKTDDESCRIBEITEM* items);
  // Catalogue describes, kinds 2 to 11 (catalog.cpp).
  int32_t DescribeCatalog(int32_t kind, int32_t* count, tagKTDDESCRIBEITEM* items);
  void DescribeProcColumns(int32_t* count, tagKTDDESCRIBEITEM* items);
  void DescribeKeyColumns(int32_t* count, tagKTDDESCRIBEITEM* items, bool primary);
  void DescribeTableColumns(int32_t* count);
  void DescribeIndexes(bool build, bool uniqueOnly);
  void CountIndexes(int32_t* count, bool whole);
  void CopyIndexColumns(int32_t index, tagKTDDESCRIBEITEM* items);
  std::string catalogTableName() const;
  void describeCatalogResult();
  void releaseBindings();

  bool scrollable_ = false;
  int32_t blockSize_ = 1;
  int32_t currentRow_ = -1;
  int32_t lockMode_ = -1;
  SQLRETURN lastRc_ = SQL_SUCCESS;
  bool nullConversion_ = false;
  SQLHSTMT hstmt_ = nullptr;
  bool prepared_ = false;
  std::string sqlText_;
  std::string preparedText_;  // the text the statement holds prepared
  int32_t currentParamSet_ = -1;
  // Set by MoveParamsIn when a conversion sent a value as NULL (an empty date).
  bool inputsMadeNull_ = false;
  int32_t currentColumnSet_ = -1;
  SQLULEN rowsFetched_ = 0;
  bool rowsCounter_ = true;  // false when the driver refused the counter
  BindingMap bindings_;
  int32_t textConversion_ = 0;
  bool positioned_ = false;
  int32_t endedColumn_ = 0;  // the column GetData read to its end on this row
  bool noForUpdate_ = false;
  int32_t paramRows_ = 1;
  int32_t statementParamRows_ = 1;  // the statement's SQL_ATTR_PARAMSET_SIZE
  bool columnWise_ = true;
  std::vector<SQLSMALLINT> describedTypes_;
  bool needLongDataLen_ = false;
  bool newResult_ = false;
  bool checkNumber10_ = false;
  int32_t traceMode_ = 0;
  // The last index description: per index its column items, in the
  // driver's order.
  std::vector<std::vector<tagKTDDESCRIBEITEM>> indexes_;
};
