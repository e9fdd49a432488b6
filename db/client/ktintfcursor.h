// The cursor behind the plain function table: the objects it drives, the
// last error text, and the shared steps of its entries.  Internal to the
// library.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <string>

#include "ktdclient.h"
#include "ktintf.h"

// Case-insensitive, as field names are found.
struct KtIntfNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct CKtdIntfCursor {
  enum Statement { stmtUpdate = 0, stmtInsert = 1, stmtDelete = 2 };

  ~CKtdIntfCursor();

  // The last error from a library exception: the environment's error
  // descriptions, each ended by a line feed (the list is emptied), or
  // "Ktd error. " and the exception's own text when there are none.
  void takeErrors(const XKtdError& error);
  // The text of an exception that is not the library's, for the entry name.
  void takeForeign(const char* entry, const std::exception* error);
  // Runs call; a library exception leaves its text and gives failure.
  template <class Call>
  int32_t guarded(const char* entry, Call call, int32_t failure = 1) {
    try {
      call();
      return 0;
    } catch (const XKtdError& e) {
      takeErrors(e);
    } catch (const std::exception& e) {
      takeForeign(entry, &e);
    } catch (...) {
      takeForeign(entry, nullptr);
    }
    return failure;
  }

  CKtdField& field(int32_t index) { return recordset->getFld(index); }
  // The table the recordset reads, asked of the module once; empty when
  // it cannot tell, and then not asked again.
  const std::string& tableName();
  // The 0-based recordset columns of the table's key (at most 30), each
  // found by its name among the columns' statement names, so that a select
  // list in another order than the table's still names the key.  A key
  // column the recordset lacks leaves its name in missing and ends the list.
  std::vector<int32_t> keyFields(std::string& missing);
  // The key columns of generated statements: keyFields, or every column
  // when the table has no key.
  std::vector<int32_t> keyColumns(std::string& missing);
  // The column's name in generated statements: its alias, else its name.
  std::string columnName(int32_t index);

  int32_t insertRecord(tagKTINTFVALUE* values);
  int32_t deleteRecord(tagKTINTFVALUE* values);
  int32_t updateRecord(tagKTINTFVALUE* newValues, tagKTINTFVALUE* oldValues,
                       ktIntfCompare_t compare);

  CKtdEnvironment* environment = nullptr;
  CKtdConnection* connection = nullptr;
  CKtdCommand* command = nullptr;
  CKtdRecordset* recordset = nullptr;
  std::unique_ptr<CKtdCommand> statements[3];
  int32_t cursorType = 0;
  int32_t cursorLocation = 1;
  std::string lastError;
  bool owns = false;
  bool tableNameUsable = true;
  std::string table;
  bool dbmsKnown = false;
  std::string dbmsName;
  bool endReached = false;
  std::map<std::string, std::string, KtIntfNameLess> aliases;
  int32_t encodingFlag = 0;

 private:
  int32_t run(Statement kind, const std::string& text,
              const std::vector<const tagKTINTFVALUE*>& params);
};

// The large-value entries of the table.
int32_t ktIntfReadBlob(HKTINTF c, int32_t index, void* buffer, int32_t* length);
int32_t ktIntfWriteBlob(HKTINTF c, int32_t index, const void* data, int32_t* length);
int32_t ktIntfGetBlobSize(HKTINTF c, int32_t index, int32_t* size);

// Whether text is a plain SQL identifier: letters, digits, '_', '$' and
// '#', with at most one '.' between two non-empty parts.
bool ktIntfPlainIdentifier(const std::string& text);
// The refusal of a key column that the recordset lacks.
std::string ktIntfMissingKey(const std::string& name);
