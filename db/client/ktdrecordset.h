// CKtdRecordset: the client's cursor over the result of a CKtdCommand.  It
// loads the recordset module "rowcache" once per process, creates a
// recordset there over the command's driver handle, and forwards navigation
// to it.  Its fields (one CKtdField per column, over a row buffer the
// recordset owns, data zeroed and indicators NULL when made) are bound
// through the default accessor, which the module fills after every
// successful move; further accessors of the caller's may be registered.
//
// Opening executes the command when it is not open yet.  moveNext builds
// the fields on its first success or end of data, so an empty result still
// has them.  Keyed (location 1, type 3) and table-mode cursors are not
// offered: opening one throws "Keyed cursors are not available. ".  Every
// failure is XKtdError, Source 4 for the recordset's own checks and 6 for
// module results of options and accessors.
#pragma once

#include <cstdint>
#include <vector>

#include "ktdaccessor.h"
#include "ktdbase.h"
#include "ktdcommand.h"
#include "ktderror.h"
#include "ktdfield.h"

struct TraceObj;

class KTDCLIENT_API CKtdRecordset
    : public CKtdBase<KTDHRS__*, const tagIKTRecordSet*, CKtdCommand*> {
 public:
  enum LockState_t : int32_t { lockNone = 0, lockFailed = 1, lockMoving = 2 };

  CKtdRecordset();
  CKtdRecordset(CKtdCommand& command, KTDCursorLocation_t location = KTDLOCATION_CLIENT,
                KTDCursorType_t type = KTDCURSOR_FORWARD_ONLY, int32_t pageSize = 10,
                int32_t maxPages = -1);
  // A recordset owns its module handle, fields and row buffer.
  CKtdRecordset(const CKtdRecordset&) = delete;
  CKtdRecordset& operator=(const CKtdRecordset&) = delete;
  virtual ~CKtdRecordset();

  virtual void close();
  virtual void makeopen();
  virtual CKtdEnvironment* GetEnvironment() const;
  void open() { makeopen(); }

  void setCommand(CKtdCommand* command);
  void setPageSize(int32_t size);
  void setCursorLocation(KTDCursorLocation_t location);
  void setCursorType(KTDCursorType_t type);
  void setAutoTimestamp(bool on);
  void setMaxPages(int32_t pages);
  void setClientEncoding(KTDEncoding_t encoding);
  void setNullConversion(bool on);
  bool getNullConversion();
  void setAutoRefresh(bool on);
  void setBlobLimitSize(int32_t limit) { m_blobLimit = limit; }

  int32_t getPageSize() const { return m_pageSize; }
  int32_t getMaxPages() const { return m_maxPages; }
  KTDCursorLocation_t getCursorLocation() const { return m_cursorLocation; }
  KTDCursorType_t getCursorType() const { return m_cursorType; }
  bool getAutoTimestamp() const { return m_autoTimestamp; }
  bool getAutoRefresh() const { return m_autoRefresh; }
  int32_t getBlobLimitSize() const { return m_blobLimit; }
  int32_t getState() const { return 0; }
  int32_t getStatus() const { return 0; }
  LockState_t getLockState() const { return m_lockState; }
  CKtdCommand* getCommand() const { return m_owner; }
  int32_t getFldCount() const { return static_cast<int32_t>(m_fields.size()); }
  bool ifWasFirstMove() const { return !m_firstMove; }

  void check(int32_t result, XKtdError::Source source) const;

  // The "KTDODBC" channel is open and tracing is on.
  static bool IsEnableTrace();
  static TraceObj* GetODBCTraceHandle();
  static TraceObj* GetMODBCTraceHandle();

  bool move(intptr_t count, KTDOrientation_t origin);
  bool moveFirst();
  bool moveLast();
  bool moveNext();
  bool movePrev();
  bool getBOF();
  bool getEOF();
  uint32_t getRecCount();
  bool moreResults();
  void reset();
  void refresh();

  CKtdField& getFld(int32_t index);
  CKtdField& getFld(const char* name);
  int32_t getFldIndex(const char* name);

  void addAccessor(CKtdAccessor* accessor);
  bool updateAccessor(CKtdAccessor* accessor);
  void updateAccessors(bool all);
  void delAccessor(CKtdAccessor* accessor);

  // The module's copy of the current row takes this column from the field.
  void PutData(int32_t column);

 protected:
  void createDefaultAccessor();
  void AdjustCommand();
  CKtdField* make_CKtdField(CKtdRecordset* recordset, const char* name, KTDValType_t type,
                            void* buffer, int32_t length, int32_t* indicator,
                            int32_t decimalDigits);

 private:
  [[noreturn]] void fail(const char* text) const;
  void refuseWhileOpen() const;
  void loadModule();
  void requireScrollable() const;
  void afterMove();
  bool lockingMove(int32_t result, bool buildOnNoData);
  void deleteFields();
  void setLongOption(int32_t id, int32_t value, bool checked);
  int32_t findField(const char* name) const;
  static void acquireTrace();
  static void releaseTrace();
  static void traceMove(const char* op, int32_t result);
  // A null field traces the failed look-up; a null name traces the index.
  static void traceField(int32_t index, const char* name, CKtdField* field);

  int32_t m_pageSize = 10;
  int32_t m_maxPages = -1;
  KTDCursorLocation_t m_cursorLocation = KTDLOCATION_CLIENT;
  KTDCursorType_t m_cursorType = KTDCURSOR_FORWARD_ONLY;
  std::vector<CKtdField*> m_fields;
  CKtdDynAccessor* m_defaultAccessor = nullptr;
  std::vector<char> m_rowBuffer;
  std::vector<CKtdAccessor*> m_accessors;
  bool m_autoTimestamp = false;
  bool m_firstMove = true;
  LockState_t m_lockState = lockMoving;
  int32_t m_blobLimit = 0;
  int32_t m_blobCache = 0;
  bool m_autoRefresh = false;
  bool m_nullConversion = false;
  bool m_checkNumber10 = false;
};
