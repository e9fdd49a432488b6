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
// has them.  A keyed cursor (location 1, type 3) names its table by the
// command's text and hands the module the connection with the table's key
// columns instead of an executed statement.  A table-mode recordset is
// built over a connection from a table definition (the caller's records,
// which must outlive every open) and runs on the module's multi-recordset
// table.  Every failure is XKtdError, Source 4 for the recordset's own
// checks, 5 for table mode and 6 for module results of options and
// accessors.
//
// Filter, sort, where, join, dependent-field and tools-where texts are SQL
// fragments that the module puts into its statements as they stand: they
// come from the program, never from an operator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ktdaccessor.h"
#include "ktdbase.h"
#include "ktdcommand.h"
#include "ktderror.h"
#include "ktdfield.h"

struct TraceObj;

class CKtdConnection;
// Advanced hints of a table-mode recordset; only the module reads them.
struct tagKTDADVHINTS;

// The statement a user command replaces in the module.
enum KTDCmdType_RSet_t : int32_t {
  KTDRSCMD_INSERT = 0,
  KTDRSCMD_UPDATE = 1,
  KTDRSCMD_DELETE = 2,
  KTDRSCMD_REREAD = 3,  // re-reads a row after its insert
  KTDRSCMD_REFRESH = 4,
};

class KTDCLIENT_API CKtdRecordset
    : public CKtdBase<KTDHRS__*, const tagIKTRecordSet*, CKtdCommand*> {
 public:
  enum LockState_t : int32_t { lockNone = 0, lockFailed = 1, lockMoving = 2 };

  CKtdRecordset();
  CKtdRecordset(CKtdCommand& command, KTDCursorLocation_t location = KTDLOCATION_CLIENT,
                KTDCursorType_t type = KTDCURSOR_FORWARD_ONLY, int32_t pageSize = 10,
                int32_t maxPages = -1);
  // Table mode: the module generates the statements over the connection.
  // The definition records are the caller's; the four condition texts are
  // copied (null reads as empty).
  CKtdRecordset(CKtdConnection& connection, char* tableName, tagKTDRSNAMEBINDING* primaryKey,
                tagKTDRSNAMEBINDING** keyDefs, tagKTDRSNAMEBINDING* recDef, tagKTDADVHINTS* hints,
                void* buffer, const char* depFields, const char* depTables, const char* joinCond,
                const char* whereCond, int32_t tableColumns, bool tableFlag, int32_t pageSize,
                tagKTDRSNAMEBINDING* orderBy);
  // A recordset owns its module handle, fields and row buffer.
  CKtdRecordset(const CKtdRecordset&) = delete;
  CKtdRecordset& operator=(const CKtdRecordset&) = delete;
  virtual ~CKtdRecordset();

  virtual void close();
  virtual void makeopen();
  virtual CKtdEnvironment* GetEnvironment() const;
  virtual void closeMulti();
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
  // The module's background prefetch, asked for when the recordset opens.
  void setBackgroundFetch(bool on);
  // Rows the module re-reads after an update get back the values a client
  // wrongly marked NULL; asked of the module, not kept here.
  void setRepairUpdatedCacheFieldsNullData(bool on);
  bool getRepairUpdatedCacheFieldsNullData();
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

  // ---- Editing the current row through the default accessor.  Each throws
  // "Object is not opened." on a closed recordset.  Update writes every
  // field that is not read-only, or after AddNew only those that were set,
  // and answers 256 when there was nothing to write; Delete answers 256
  // when there was no row.
  void AddNew(bool keepValues = false);
  void Edit();
  int32_t Update();
  void CancelEdit();
  int32_t Delete();

  // ---- Searching.  Find by text needs the client-cache cursor (location
  // 1, type 1).  Find by names looks each name up among the fields.
  bool Find(const char* text);
  bool Find(CKtdNameAccessor& names, KTDRSetFindCond cond);
  bool PKFind(void* key, bool flag);
  bool KeyFind(void* key, KTDRSetFindCond cond);
  // The table's primary-key columns, else its best row identifier (those
  // the driver marks as pseudo columns go to keys); asked of the driver
  // once and cached until close.  Both outputs end with a zero record when
  // they are filled; a table without either leaves them unchanged.
  void GetPKInfo(std::vector<tagKTDRSNAMEBINDING>& primaryKey,
                 std::vector<tagKTDRSNAMEBINDING>& keys);

  // ---- Bookmarks: opaque values of the module.
  void* getBookmark();
  bool AddRefBookmark(void* bookmark);
  bool ReleaseBookmark(void* bookmark);
  bool moveToBookmark(void* bookmark);

  // ---- Locks.  A lock that fails throws "SQL Errors occured. ".
  void Lock(int32_t flags);
  void setLockType(int32_t type);
  int32_t getLockType() const { return m_lockType; }

  // ---- Local filter and sort, and the texts a keyed or table-mode cursor
  // sends when it opens.
  void setFilter(int32_t statusMask);
  void setFilter(const char* text);
  void setSort(const char* text);
  void setSortString(const char* text) { m_sortString = text ? text : ""; }
  void setDepFields(const char* text) { m_depFields = text ? text : ""; }
  void setDepTables(const char* text) { m_depTables = text ? text : ""; }
  void setJoinCond(const char* text) { m_joinCond = text ? text : ""; }
  void setWhereCond(const char* text) { m_whereCond = text ? text : ""; }
  void setToolsWhereCond(const char* text) { m_toolsWhere = text ? text : ""; }
  void applyToolsWhereCond(bool apply);
  const char* getDepFields() const { return m_depFields.c_str(); }
  const char* getDepTables() const { return m_depTables.c_str(); }
  const char* getJoinCond() const { return m_joinCond.c_str(); }
  const char* getWhereCond() const { return m_whereCond.c_str(); }
  const char* getToolsWhereCond() const { return m_toolsWhere.c_str(); }
  const char* getSortString() const { return m_sortString.c_str(); }
  // The ORDER BY text the table-mode constructor built.
  std::string getSortStringEx() const { return m_orderByText; }
  const char* getFilter() const { return m_filter.c_str(); }

  // ---- Values the module binds to its own statements.
  void addAdditionalParam(KTDValType_t type, void* value, int32_t length);
  void getAdditionalParams(tagKTDBINDING*& first, int32_t& count);
  void resetAdditionalParams();

  // ---- Options of an open recordset ("Object is not opened." otherwise).
  void setCachingFind(bool on);
  void setEmptyQuery(bool on);
  void setFullShiftMode(int32_t mode);
  void EnablePassiveControl(bool on);
  void beginBatch();
  void endBatch();
  // 0-based; -1 when the module cannot tell.
  int32_t getCurPos();

  // ---- Other reads and settings.  The name buffers must hold 1024 bytes.
  char* getTableName(char* buffer);
  char* getAllRecordsSql(char* buffer);
  bool setAutoincField(int32_t index);
  bool setAutoincField(const char* name);
  int32_t getAutoincField() const { return m_autoincField; }
  void setSequenceName(const char* name);
  const char* getSequenceName() const { return m_sequenceName.c_str(); }
  bool setSpecField(int32_t column, int32_t kind);
  int32_t getSpecField(int32_t kind);
  void addField(const char* name, KTDValType_t type, int32_t size, int32_t extra);
  void refreshRecord();

  // ---- User commands: statements of the caller's that replace the
  // module's own of that kind.  Not owned, but closed and forgotten when
  // the recordset closes: they must outlive that.
  void setUserCmd(CKtdCommand* command, KTDCmdType_RSet_t kind);
  CKtdCommand* getUserCmd(KTDCmdType_RSet_t kind) const;
  void activateUserCmd(KTDCmdType_RSet_t kind);
  void activateEditUserCmd();
  void activateDeleteUserCmd();

  // ---- Table mode.  The four setters are read-only while open (Source 5).
  bool isTableMode() const { return m_tableMode; }
  void setTableName(char* name);
  // Outside table mode: key columns a keyed cursor sends after its own.
  void setPrimaryKey(tagKTDRSNAMEBINDING* key);
  void setKeyDef(tagKTDRSNAMEBINDING** keyDefs);
  void setRecDef(tagKTDRSNAMEBINDING* recDef);
  void SwitchRecordset(int32_t number, bool flag);
  int32_t getCurResult() const { return m_curResult; }
  bool moveFirstMulti();
  bool moveLastMulti();
  bool movePrevMulti();

 protected:
  void makeopenMulti();
  bool moveMulti() { return false; }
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
  // The end of a move to the first or last row: a failed one only notes a
  // failed lock.
  bool endMove(int32_t result);
  void deleteFields();
  void setLongOption(int32_t id, int32_t value, bool checked);
  int32_t findField(const char* name) const;
  static void acquireTrace();
  static void releaseTrace();
  static void traceMove(const char* op, int32_t result);
  // Table-mode moves, on the "MultIns" channel.
  static void traceMultiMove(const char* op, int32_t result);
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
  bool m_backgroundFetch = false;
  bool m_nullConversion = false;
  bool m_checkNumber10 = false;

  // Editing, searching and options.
  void requireOpen() const;
  void requireDefaultAccessor() const;
  void firstMoveDone();
  void* recordsetModule();
  // A table of the recordset module, looked up anew.
  const void* recordsetTable(const char* interfaceName);
  void refuseDefinitionChange() const;
  bool tableModeMove(int32_t result);
  bool keyFound(int32_t result);
  void setTextOption(int32_t id, const std::string& text);
  int32_t getLongOption(int32_t id, int32_t preset);
  void addKeyedProperties(std::vector<tagKTDPROPERTY>& props);
  // A keyed cursor's ORDER BY columns as key-image records, sent as the
  // module's order once the fields are built.
  void sendKeyedOrder();

  std::string m_depFields, m_depTables, m_joinCond, m_whereCond, m_toolsWhere;
  std::string m_sortString, m_orderByText, m_filter;
  int32_t m_lockFlags = -1;
  int32_t m_lockType = 0;
  int32_t m_autoincField = -1;
  std::string m_sequenceName;
  std::vector<tagKTDRSNAMEBINDING> m_pkCache, m_keyCache;
  CKtdCommand* m_userCmds[5] = {};
  int32_t m_tableColumns = 0;
  // What a keyed cursor's creation properties point at.
  std::vector<tagKTDRSNAMEBINDING> m_keyedOrder, m_keyedKey;

  // Table mode.
  bool m_tableMode = false;
  CKtdConnection* m_connection = nullptr;
  char* m_tableName = nullptr;
  tagKTDRSNAMEBINDING* m_primaryKey = nullptr;
  tagKTDRSNAMEBINDING** m_keyDefs = nullptr;
  tagKTDRSNAMEBINDING* m_recDef = nullptr;
  tagKTDRSNAMEBINDING* m_orderBy = nullptr;
  tagKTDADVHINTS* m_hints = nullptr;
  void* m_buffer = nullptr;
  bool m_tableFlag = false;
  int32_t m_curResult = -2;
  const tagIKTCmd* m_driverCmd = nullptr;
  const tagIKTMultiRecordSet* m_multi = nullptr;
  // The multi-recordset table seen through the plain slots 0 to 37, so
  // that navigation and fields call it like any recordset; the slots it
  // lacks (user commands, record refresh, text search) stay null.
  tagIKTRecordSet m_multiSlots{};
};
