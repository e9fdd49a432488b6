// Large values in file form: sent as data at execution when a statement
// runs or a fetched row is updated in place, and the three operations on a
// column's file name.  Files are streamed in pieces and never held whole.
#include <sqlext.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "codepage/cpgansi.h"
#include "command.h"
#include "files/fsapi.h"
#include "moduletrace.h"
#include "odbcdiag.h"

namespace {

constexpr const char* kSource = "KTDCommandO";
constexpr size_t kPiece = 1024;

template <class... Args>
void blobTrace(int line, const char* op, int level, const char* format, Args... args) {
  odbcTrace(kSource, line, "BLOB", op, level, format, args...);
}

void traceCannotOpen(int line, const std::string& name, int error) {
  blobTrace(line, "Error", 1, "Cannot open BLOB file \"%s\", error: %s", name.c_str(),
            std::strerror(error));
}

bool isLobType(uint32_t type) { return type == KTDBLOB || type == KTDCLOB; }

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

OdbcBinding& KTDCommandO::FindBindingByBuffer(int32_t accessorId, const void* token) {
  auto range = bindings_.equal_range(accessorId);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.fileForm() && it->second.moduleBuffer() == token) return it->second;
  raise(KTDErrKind::NoBindings, __LINE__);
}

OdbcBinding& KTDCommandO::FindColumnByElement(int32_t accessorId, const void* token, size_t row) {
  auto range = bindings_.equal_range(accessorId);
  for (auto it = range.first; it != range.second; ++it) {
    OdbcBinding& b = it->second;
    if (b.fileForm() && row < b.lobs.size() && (token == b.moduleBuffer() || token == &b.lobs[row]))
      return b;
  }
  raise(KTDErrKind::NoBindings, __LINE__);
}

OdbcBinding& KTDCommandO::findLobRecord(int32_t column) {
  for (auto& [set, b] : bindings_)
    if (isLobType(b.valueType) && b.fileForm() && b.ordinal == column) return b;
  raise(KTDErrKind::GeneralFault, __LINE__);
}

// The statement is cancelled, so that it is not left waiting for data; the
// driver's diagnostics, which the cancel would clear, reach the sink first.
void KTDCommandO::cancelAndRaise(KTDErrKind kind, int line) {
  std::vector<KTDErrBase> diagnostics = odbcCollectDiag(SQL_HANDLE_STMT, hstmt_, this);
  SQLCancel(hstmt_);
  for (KTDErrBase& d : diagnostics) KTDHndBase::ReportError(&d);
  raise(kind, line);
}

void KTDCommandO::cannotOpenLob(const std::string& name, int error) {
  traceCannotOpen(__LINE__, name, error);
  cancelAndRaise(KTDErrKind::BlobCaching, __LINE__);
}

// Sends one piece as the element's C type wants it: text in the database's
// page or as UTF-16 (twice the bytes), anything else unchanged.
SQLRETURN KTDCommandO::putPiece(SQLSMALLINT cType, char* piece, size_t n, bool convert,
                                SQLLEN* sent) {
  if (convert && cType == SQL_C_WCHAR) {
    std::vector<char16_t> wide(n ? n : 1);
    int units = n ? cpToWide(wide.data(), static_cast<int>(wide.size()), piece, static_cast<int>(n),
                             clientEncoding_ ? cpKtAnsi : cpKtOem)
                  : 0;
    if (units < 0) units = 0;
    *sent += static_cast<SQLLEN>(units) * 2;
    return SQLPutData(hstmt_, wide.data(), static_cast<SQLLEN>(units) * 2);
  }
  if (convert && cType == SQL_C_CHAR) {
    if (textConversion_ == 1)
      cpgCharToOemBuf(piece, piece, n);
    else if (textConversion_ == 2)
      cpgOemToCharBuf(piece, piece, n);
  }
  *sent += static_cast<SQLLEN>(n);
  return SQLPutData(hstmt_, piece, static_cast<SQLLEN>(n));
}

SQLRETURN KTDCommandO::putLobElement(const LobElement& e, SQLLEN indicator, bool convert) {
  SQLLEN sent = 0;
  if (!e.fileName.empty()) {
    blobTrace(__LINE__, "Uploading", 4, "Trying to open file %s", e.fileName.c_str());
    File f(fsFopen(e.fileName.c_str(), "rb"));
    if (!f) cannotOpenLob(e.fileName, errno);
    char piece[kPiece];
    SQLRETURN rc = SQL_SUCCESS;
    bool any = false;
    size_t n;
    while (SQL_SUCCEEDED(rc) && (n = std::fread(piece, 1, sizeof piece, f.get())) > 0) {
      rc = putPiece(e.cType, piece, n, convert, &sent);
      any = true;
    }
    // A read that stops short must not pass for the whole value.
    if (std::ferror(f.get())) cannotOpenLob(e.fileName, EIO);
    // An empty file is an empty value, not a missing one.
    if (!any) rc = SQLPutData(hstmt_, piece, 0);
    // A driver told the length keeps that many bytes whatever comes: a file
    // that is not what was measured (a pipe, or one changed meanwhile) would
    // be stored cut or padded.
    if (SQL_SUCCEEDED(rc) && needLongDataLen_ && SQL_LEN_DATA_AT_EXEC(sent) != indicator) {
      blobTrace(__LINE__, "Error", 1, "BLOB file \"%s\" is not of the size measured",
                e.fileName.c_str());
      cancelAndRaise(KTDErrKind::BlobCaching, __LINE__);
    }
    return rc;
  }
  if (e.data) {
    std::vector<char> copy(static_cast<const char*>(e.data),
                           static_cast<const char*>(e.data) + e.length);
    return putPiece(e.cType, copy.data(), copy.size(), convert, &sent);
  }
  return SQLPutData(hstmt_, nullptr, SQL_NULL_DATA);
}

SQLRETURN KTDCommandO::sendDataAtExecution() {
  SQLPOINTER token = nullptr;
  SQLRETURN rc = SQLParamData(hstmt_, &token);
  blobTrace(__LINE__, "Before uploading", 4, "We're ready");
  // The driver asks once per row for a parameter array: the n-th request
  // for a token is row n (counted in full, so that an array of more than
  // 65536 rows never starts again at row 0).
  std::map<const void*, size_t> requests;
  while (rc == SQL_NEED_DATA) {
    OdbcBinding& b = FindBindingByBuffer(currentParamSet_, token);
    auto [it, first] = requests.try_emplace(token, 0);
    if (!first) ++it->second;
    if (it->second >= b.lobs.size()) {
      cancelAndRaise(KTDErrKind::GeneralFault, __LINE__);
    }
    rc = putLobElement(b.lobs[it->second], b.indicators[it->second], true);
    if (!SQL_SUCCEEDED(rc)) {
      blobTrace(__LINE__, "Error", 1, "PutData");
      cancelAndRaise(KTDErrKind::GeneralFault, __LINE__);
    }
    rc = SQLParamData(hstmt_, &token);
  }
  if (SQL_SUCCEEDED(rc)) {
    blobTrace(__LINE__, "After uploading", 4, "Done");
    return rc;
  }
  if (rc == SQL_NO_DATA) return rc;
  blobTrace(__LINE__, "Error", 1, "SQLParamData error");
  raise(KTDErrKind::GeneralFault, __LINE__);
}

void KTDCommandO::UpdateRow(int32_t accessorId) {
  BindColumns(accessorId);
  const size_t row = currentRow_ >= 1 ? static_cast<size_t>(currentRow_ - 1) : 0;
  size_t waiting = 0;
  auto range = bindings_.equal_range(accessorId);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.fileForm() && row < it->second.indicators.size() &&
        it->second.indicators[row] <= SQL_LEN_DATA_AT_EXEC_OFFSET)
      ++waiting;
  SQLRETURN rc =
      SQLSetPos(hstmt_, static_cast<SQLSETPOSIROW>(currentRow_), SQL_UPDATE, SQL_LOCK_NO_CHANGE);
  size_t sent = 0;
  while (rc == SQL_NEED_DATA) {
    SQLPOINTER token = nullptr;
    rc = SQLParamData(hstmt_, &token);
    if (rc != SQL_NEED_DATA) break;
    ++sent;
    // The element of the row being updated, which BindColumns just filled;
    // a driver may name the column's array or that row's element of it.
    OdbcBinding& b = FindColumnByElement(accessorId, token, row);
    if (!SQL_SUCCEEDED(putLobElement(b.lobs[row], b.indicators[row], false))) {
      cancelAndRaise(KTDErrKind::GeneralFault, __LINE__);
    }
  }
  if (!SQL_SUCCEEDED(rc)) raise(KTDErrKind::GeneralFault, __LINE__);
  // A driver that updated the row without asking for its large values has
  // not stored them: that is no success.
  if (sent < waiting) raise(KTDErrKind::GeneralFault, __LINE__);
}

void KTDCommandO::WriteBlob(int32_t column, const void* data, int32_t* length) {
  OdbcBinding& b = findLobRecord(column);
  const std::string& name = b.lobs.front().fileName;
  if (!length || *length < 0 || (*length > 0 && !data))
    raise(KTDErrKind::InvalidRequired, __LINE__);
  if (name.empty()) raise(KTDErrKind::BlobCaching, __LINE__);
  File f(fsFopen(name.c_str(), "ab+"));
  if (!f) {
    traceCannotOpen(__LINE__, name, errno);
    raise(KTDErrKind::BlobCaching, __LINE__);
  }
  std::fseek(f.get(), 0, SEEK_END);
  const size_t wanted = static_cast<size_t>(*length);
  size_t written = wanted ? std::fwrite(data, 1, wanted, f.get()) : 0;
  const bool flushed = std::fflush(f.get()) == 0;
  *length = static_cast<int32_t>(written);
  // A chunk that did not reach the file whole is reported, never passed.
  if (written != wanted || !flushed) raise(KTDErrKind::BlobCaching, __LINE__);
}

void KTDCommandO::SetBlobFilename(int32_t column, const char* fileName) {
  OdbcBinding& b = findLobRecord(column);
  // A name must come back whole through GetBlobFilename.
  if (fileName && std::strlen(fileName) >= static_cast<size_t>(KTD_BLOB_NAME_SIZE))
    raise(KTDErrKind::InvalidRequired, __LINE__);
  b.lobs.front().fileName = fileName ? fileName : "";
}

void KTDCommandO::GetBlobFilename(int32_t column, char* buffer, size_t size) {
  OdbcBinding& b = findLobRecord(column);
  const std::string& name = b.lobs.front().fileName;
  if (!buffer || size == 0) raise(KTDErrKind::InvalidRequired, __LINE__);
  if (name.size() >= size) {
    buffer[0] = '\0';
    raise(KTDErrKind::InvalidRequired, __LINE__);
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
}
