// The recordset of the module, over a command the client executed or over a
// table by key.
//
// Forward mode (cursor option 8 not 6) reads rows straight from the driver
// into a cache of one two-row page; client-cache mode keeps every fetched
// row in the row cache, appended through a staging row.  Table mode (no
// command, but a connection, its table and a table name) keeps a window of
// page size x maximum pages rows of the table, read by generated page
// statements ordered by the navigation key, and shifts it when a move
// leaves it.  The driver is reached only through the command and connection
// tables handed over at creation.  Large values of any row are read
// into temporary files (or kept as prefixes in the row) and bookmarks come
// back to rows in client-cache and table mode.  A client-cache recordset
// filters, sorts and searches its cached rows itself, and may read one row
// ahead on a thread of its own.  Rows are edited, added and deleted by
// generated statements or the driver's positioned operations; a generated
// INSERT or UPDATE writes the large values written in the change.
//
// The recordset writes SQL of its own: the table of its statement (option
// 110, found by the statement analyser), the all-records tail (option 133),
// the refresh of a row by its key, and the lookup and page statements of
// keyset paging, in the dialect of the connection's DBMS.  Values go as bound
// parameters; the only literals are the additional parameters of the
// all-records tail (quotes doubled, binary as hex digits).  The table name,
// the hints and the fragments of options 115, 117 to 119, 121, 127, 128,
// 138 and 145 are written into the statements as they are: they are the
// program's own SQL, never operator input.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ktdbookmarks.h"
#include "ktdlobfiles.h"
#include "ktdproto.h"
#include "ktdrecordset.h"
#include "ktdrowcache.h"
#include "sqlanalyse.h"

// The database the connection names, by its DBMS name compared exactly.
// SQLite and PostgreSQL are the names sqliteodbc and psqlODBC answer.
struct KTDDbmsFlags {
  bool oracle = false, sqlServer = false, pervasive = false;
  bool sqlite = false, postgres = false;
};

// The accessor id that fetches a command's row without binding any of it
// (the module takes -1, what it answers for no bindings, for "no fetch").
constexpr int32_t kUnboundAccessor = 10000;

// The SQL the generated statements are written in: Oracle's as the module
// has always written it, the texts that must differ on SQLite and
// PostgreSQL, and Oracle's texts without NVL for any other DBMS.
enum class KTDSqlDialect { oracle, sqlite, postgres, other };

class KTDRecordSetImpl : public ktd::KTDRecordSet {
 public:
  explicit KTDRecordSetImpl(ktd::KTDBaseDrv* parent);
  ~KTDRecordSetImpl() override;

  void Open(int32_t count, tagKTDPROPERTY* props, tagKTDErrorSink* sink) override;
  void Reset(tagKTDRSNAMEBINDING* order, int32_t count) override;
  void Close() override;
  void AddAccessor(int32_t count, tagKTDRSETBINDING* bindings, void* base,
                   int32_t* accessorId) override;
  int32_t GetData(int32_t accessorId) override;
  void GetFieldCount(int32_t* count) override;
  void GetFieldValue(int32_t column, uint32_t valueType, void* buffer, int32_t bufferLength,
                     int32_t* lengthOrIndicator) override;
  void DescribeField(int32_t column, tagKTDDESCRIBEITEM* item) override;
  int32_t MoveFirst() override;
  int32_t MoveLast() override;
  int32_t MoveNext() override;
  int32_t MovePrev() override;
  int32_t IsEOF() override;
  int32_t IsBOF() override;
  void GetBookmark(void** bookmark) override;
  void AddRefBookmark(void* bookmark) override;
  void ReleaseBookmark(void* bookmark) override;
  int32_t MoveToBookmark(void* bookmark) override;
  int32_t Move(intptr_t count, int32_t origin) override;
  void GetRecCount(int32_t* count) override;
  void Edit(int32_t accessorId) override;
  void CancelEdit(int32_t accessorId) override;
  int32_t Update(int32_t accessorId, const int32_t* columns) override;
  void AddNew(int32_t accessorId) override;
  int32_t Delete() override;
  int32_t ReadBlob(int32_t column, void* buffer, int32_t* length) override;
  void WriteBlob(int32_t column, const void* data, int32_t* length) override;
  void SetBlobFilename(int32_t column, const char* fileName) override;
  void GetBlobFilename(int32_t column, char* buffer) override;
  int32_t Find(int32_t count, const tagKTDSEARCHREC* records, int32_t reserved,
               int32_t cond) override;
  int32_t PKFind(const void* keyValues, bool flag) override;
  int32_t KeyFind(int32_t cond, const void* keyValues) override;
  int32_t Lock(int32_t flags) override;
  void GetOption(int32_t id, uint32_t valueType, void* out) override;
  void SetOption(int32_t id, uint32_t valueType, void* value) override;
  int32_t MoreResults() override;
  void DeleteAccessor(int32_t accessorId) override;
  void SetData(int32_t accessorId, const int32_t* columns) override;
  void AddField(const tagKTDRSETBINDING* column, const char* name, int32_t position) override;
  void SetUserCmd(int32_t kind, tagKTDBINDING* bindings, KTDHCM__* command) override;
  void RefreshRecord() override;
  int32_t FindText(const char* text) override;

  virtual void SetFilterMask(int32_t mode);
  // Local filter and sort texts (ktdrsetfilter.cpp).
  void SetFilterText(const char* text);
  void SetSortText(const char* text);
  // Moves one value between cells or a cell and a client buffer; mode 2
  // keeps the chosen conversion in the target for the next call.
  virtual void ConvertValue(const KTDColumnDesc& source, KTDColumnDesc& target, int32_t mode);

  bool ClientCacheMode() const { return clientCache_; }
  bool TableMode() const { return tableMode_; }
  int32_t WindowStart() const { return windowStart_; }
  int32_t WindowEnd() const { return windowEnd_; }
  int32_t Position() const { return position_; }
  const KTDRowCache& Cache() const { return cache_; }
  const KTDDbmsFlags& Dbms() const { return dbms_; }
  // Large values (ktdrsetblob.cpp).  The file records of the current row
  // and the 1-based columns written since they were last deleted, which a
  // generated change binds; every move, search, reset, close and written
  // change deletes them.
  KTDLobFiles& LobFiles() { return lobFiles_; }
  const std::set<int32_t>& WrittenLobColumns() const { return lobFiles_.Written(); }
  void DeleteBlobFiles();
  // Copies a column's value from a command standing on (or, unless it is
  // the current-row command, fetched onto) its row: into the buffer with
  // value prefixes, else into the column's temporary file.
  void CacheBlobToFile(KTDHCM__* command, int32_t* accessorId, int32_t column, void* buffer,
                       int32_t* length);
  // The key image of a cache row: the key definitions' values at their
  // offsets, then one length word per column ordinal up to the largest;
  // *indicators points at the words.
  std::vector<unsigned char> BuildKeyImage(int32_t row,
                                           const std::vector<tagKTDRSNAMEBINDING>& keys,
                                           unsigned char** indicators);
  // With value prefixes kept in the row (option 131 and a limit), reads the
  // prefix of the row's large value, the last column, from the command
  // standing on the row into a row image.
  void FetchBlobPrefixInto(unsigned char* row, KTDHCM__* command);
  const bm_manager* Bookmarks() const { return bookmarks_.get(); }

  // The background prefetch thread (ktdrsetprefetch.cpp).
  void EnterSection() override;
  void LeaveSection() override;
  // Waits until the thread has read ahead `runs` times in all or has
  // ended; the number of reads ahead so far.
  int64_t WaitPrefetch(int64_t runs);
  bool PrefetchEnded();

  // SQL texts (ktdrsetsql.cpp).  Each builder appends to out.
  KTDSqlDialect Dialect() const;
  // A value as SQL text; length counts the bytes of binary and text values.
  void SqlLiteral(uint32_t type, const void* value, std::string& out, int32_t length) const;
  // The value that stands for NULL in comparisons and ordering.
  std::string EmptyValueLiteral(uint32_t type, int32_t size) const;
  // A column as compared and ordered: through its NULL substitute when
  // option 138 lists it, its inside when it is a braced expression.
  std::string ColumnExpression(const std::string& name) const;
  const std::string& DependentFieldsText() const;
  // The keyset condition after (comparison 4, 8) or before (2, 16) a row;
  // any other comparison writes nothing.
  void BuildSeekPredicate(const std::vector<tagKTDRSNAMEBINDING>& keys, int32_t comparison,
                          int32_t fixedKeys, std::string& out) const;
  static int32_t SeekParamCount(const std::vector<tagKTDRSNAMEBINDING>& keys, bool equality,
                                int32_t fixedKeys);
  void BuildSelectSql(const std::vector<tagKTDRSNAMEBINDING>& equalKeys,
                      const std::vector<tagKTDRSNAMEBINDING>& order, std::string& out,
                      bool extended, const std::string& hint) const;
  // Writes nothing when a navigation-key column has no sort direction.
  void BuildPageSelect(const std::vector<tagKTDRSNAMEBINDING>& keys, std::string& out,
                       int32_t fixedKeys, int32_t rangeMode, const std::string& hint,
                       int32_t comparison, bool ascending) const;
  // The locking read of a page's first row (lock type 2).
  std::string LockingWrapper(const std::string& page) const;
  void BuildAllRecordsTail(std::string& out) const;
  // The tools condition as option 127 keeps it: "{expression}." before a
  // column is dropped, other braces are dropped with their inside kept.
  static std::string NormaliseToolsWhere(std::string_view text);
  void BuildNavigationOrder();
  const std::vector<tagKTDRSNAMEBINDING>& NavigationKey() const { return navigationKey_; }
  // The lowest and highest key images of the order bindings (ktdrsetkeys.cpp).
  void BuildKeyRangeBounds();
  const std::vector<unsigned char>& LowBounds() const { return lowBounds_; }
  const std::vector<unsigned char>& HighBounds() const { return highBounds_; }
  // The hint of the locking read (kind 1) or of the page statements.
  std::string GetHintText(int32_t kind) const;
  // The generated statements of table mode, in the order Close frees them.
  enum StatementSlot : size_t { kPrevPage, kNextPage, kFirstLast, kKeySearch, kLock, kSlots };
  const std::string& StatementText(StatementSlot slot) const { return statements_[slot].text; }

 private:
  // Creation and options.
  bool applyCreationProperty(tagKTDPROPERTY& p);
  void reportRefused();
  [[noreturn]] void notBuilt();

  // User commands run for the current row.
  void RunRowCommand(int32_t kind);

  // The statement's table (ktdrsetrefresh.cpp): the table name in table
  // mode, else what the analyser finds in the client command's text; no
  // table fails with "Invalid query: cannot build update string".
  const std::string& StatementTable();
  std::string clientCommandText();
  // Copies an answer of GetOption into the caller's buffer of size bytes.
  void putText(const std::string& text, void* out, size_t size);

  // Pieces of the SQL texts.
  const std::string& builderTable() const {
    return tableName_.empty() ? statementTableName_ : tableName_;
  }
  std::string columnReference(const std::string& name) const;
  std::string notEmptyGroup(const std::vector<tagKTDRSNAMEBINDING>& list) const;
  std::string fromList(bool extended) const;
  void selectHead(std::string& out, bool extended, const std::string& hint) const;
  std::string lockSuffix() const;
  // Join, where and tools conditions and the filter text, in that order.
  std::array<const std::string*, 4> conditionTexts() const;
  bool anyConditionText() const;
  std::string withParameterLiterals(const std::string& text, size_t& next) const;

  // A driver command of table mode with its accessor ids and last text.
  struct Statement {
    KTDHCM__* handle = nullptr;
    int32_t params = 0;  // the parameter binding
    int32_t rows = 0;    // the result-column binding
    std::string text;
    bool cursorOpen = false;
    int32_t limit = 0;      // the rows asked for, when the statement binds them
    bool prepared = false;  // executed as a prepared statement
  };
  // Closes a statement's cursor when it has one: SQLite's driver cancels a
  // running statement of the whole connection on every close.
  void closeCursor(Statement& s);
  // What a page text was last built from: rebuilt when any of it changes.
  struct PageInputs {
    int32_t fixedKeys = 0, kind = 0, lockFlags = -1;
    std::string hint, tools, filter;
    bool operator==(const PageInputs&) const = default;
  };
  // Where the values of a search's key placeholders come from: a key image
  // laid out by the columns' offsets, or a row of the cache; and how many
  // leading key columns the text compares by equality alone.
  struct KeySource {
    const unsigned char* image = nullptr;
    int32_t row = -1;
    int32_t fixedKeys = 0;
  };
  // What the key search text was last built from: the hints, the hint text
  // of the condition, the tools and filter texts, with lock type 0 the lock
  // flags, the layout of the condition's placeholders (equality, range
  // only, seek) and the navigation key's bindings.
  struct KeySearchInputs {
    int32_t fixedKeys = 0, kind = 0, lockFlags = -1, layout = -1;
    const void *first = nullptr, *second = nullptr;
    std::string hint, tools, filter;
    std::vector<unsigned char> order;
    bool operator==(const KeySearchInputs&) const = default;
  };

  // Table-mode navigation (ktdrsetwindow.cpp).
  int32_t windowCapacity() const;
  void changeWindowPages(int32_t pages);
  // IsEOF and IsBOF, with the end or the start flag.
  int32_t endTest(bool flag) const;
  void CloseStatementCursors();
  void ensureWindowRows();
  bool windowHolds(int32_t position) const {
    return windowStart_ >= 0 && position >= 1 && position - 1 >= windowStart_ &&
           position - 1 <= windowEnd_;
  }
  const tagKTDADVHINTS* hints() const { return static_cast<const tagKTDADVHINTS*>(advHints_); }
  bool continueFromFoundRow();
  int32_t tableFirstOrLast(bool last);
  int32_t tableMoveNext();
  int32_t tableMovePrev();
  int32_t moveInWindow(intptr_t count, int32_t origin);
  // The part of MoveNext (forward) or MovePrev inside the window: a result,
  // or kShift when the move leaves the window.  stepped: the position has
  // moved already (after a move past either end).
  static constexpr int32_t kShift = -1;
  int32_t stepInWindow(bool forward, bool stepped);
  // The window a shift that reads nothing goes back to.
  struct WindowMark {
    int32_t start, end;
    bool heldApart, continueFromFound;
  };
  WindowMark markWindow() const;
  void restoreWindow(const WindowMark& mark);
  // Rebuilds a page text when its inputs changed; comparison 4 or 2.
  void preparePageText(StatementSlot slot, PageInputs& inputs, int32_t comparison);
  // Opens the page statement of a shift from the key of cache row `row`,
  // asking for `wanted` rows, and describes its columns.  A refused
  // statement drops the lock flags of lock type 0 and answers null.
  Statement* openPageStatement(StatementSlot slot, PageInputs& inputs, int32_t comparison,
                               int32_t row, int32_t wanted);
  // Fetches rows of a statement into cache rows from first on (step 1 or
  // -1), at most limit of them, and answers how many came.  A failed fetch
  // restores the saved row as the window, or clears the cache, and raises
  // 4/1001 without notifying.
  int32_t readPage(Statement& s, int32_t first, int32_t step, int32_t limit, bool restoreOnFailure);

  // Search statements (ktdrsetsrch.cpp).  The statement runs with its
  // placeholders bound in their order in the text; false when it fails
  // without a lock type (with one, 4/1001 is raised).
  bool OpenSearchCommand(Statement& s, const std::string& text, KeySource values,
                         const std::vector<tagKTDRSNAMEBINDING>& keys, int32_t maxRows,
                         const void* firstValues, const void* secondValues, int32_t hintKind,
                         int32_t cond);
  // Executes a bound search text asking for maxRows rows.
  bool runSearchText(Statement& s, const std::string& text, int32_t maxRows);
  bool OpenRowSearchCommand(Statement& s, const std::string& text, int32_t row,
                            const std::vector<tagKTDRSNAMEBINDING>& keys, int32_t maxRows,
                            int32_t hintKind, int32_t cond);
  void bindSearchParameters(Statement& s, KeySource values,
                            const std::vector<tagKTDRSNAMEBINDING>& keys, const void* firstValues,
                            const void* secondValues, int32_t hintKind, int32_t cond);
  // Whether a search statement carries its row limit as "LIMIT ?".
  bool ownsRowLimit() const;
  // Searches (ktdrsetfind.cpp).  Every search starts by leaving the ends,
  // closing the cursors and saving the current row; the window is searched
  // only while the current row lies in it (and, for the key searches, no
  // reset is pending).  The keys of a cache test point into the caller's
  // key values.
  void startSearch();
  bool cacheSearchable(bool honourReset) const;
  // Fetches a search statement's one row, bound to window row row, into
  // the staging row with its large value's prefix; 256 when none comes.
  int32_t fetchFoundRow(Statement& s, int32_t row);
  // Fetches a search statement's row into the middle of the window, which
  // becomes the window alone and the current row; 256 when none comes.
  int32_t takeFoundRow(Statement& s);
  // The window row KeyFind may take: a hit its edge rows admit, not on the
  // edge the scan came from; -1 when the window cannot prove the answer.
  int32_t keyFindInWindow(int32_t cond, const unsigned char* values);
  // The key search text for a condition, rebuilt only when its inputs
  // changed, and the copy of the key values it is bound to.
  KeySource prepareKeySearch(int32_t cond, const unsigned char* values);
  // Caching find (ktdrsetfound.cpp): the search statement's row into the
  // found-row buffer, held apart from the window; 256 when none comes.
  int32_t holdFoundRow(Statement& s);
  // A pending lock on the held-apart row; 512 puts the buffer back.
  int32_t lockFoundRow();
  // The found-row image while it is held apart, else null.
  const unsigned char* heldFoundRow() const;
  std::vector<KTDColumnDesc> searchKeys(const std::vector<tagKTDRSNAMEBINDING>& keys,
                                        const unsigned char* values);
  // The cache column of a key column: by name, else by its ordinal.
  const KTDColumnDesc* keyColumn(const tagKTDRSNAMEBINDING& key) const;
  // Binds a key column's cell of a row image as the next input; a NULL
  // cell is "Null in key".
  void appendRowKey(std::vector<tagKTDBINDING>& bindings, const tagKTDRSNAMEBINDING& key,
                    unsigned char* row);

  // Row and table locks and the current row kept across a move that may
  // fail (ktdrsetlock.cpp).  LockRow carries out the pending lock flags on
  // a cache row (or the held-apart found row), or on the table: false when
  // the lock is not had.  ApplyPendingLock locks the current row, or puts
  // the saved row back and answers 512.
  bool LockRow(int32_t row);
  // The lock itself, on the lock command given or one made for it.
  bool lockRow(int32_t row, KTDHCM__* command = nullptr);
  int32_t ApplyPendingLock();
  // The lock command made anew; syntaxInText: the text carries its own
  // FOR UPDATE, which the driver must not append again.
  KTDHCM__* newLockCommand(bool syntaxInText = false);
  // Oracle's locking read of a page (lock type 2, ktdrsetlockread.cpp):
  // the first row of the page text read under FOR UPDATE before the page
  // runs; false when the lock is not had.  Nothing to do answers true.
  bool LockingPageRead(const std::string& page, KeySource values,
                       const std::vector<tagKTDRSNAMEBINDING>& keys, const void* firstValues,
                       const void* secondValues, int32_t hintKind, int32_t cond);
  std::string lockText(const std::string& table, bool tableLock) const;
  static std::string writeLockText(const std::string& table);
  // PostgreSQL: a lock runs under a savepoint of the client's transaction,
  // so that a refusal leaves the transaction usable, and one without
  // waiting under a lock_timeout of its own, which NOWAIT alone does not
  // give against a table lock.  Begin answers whether a savepoint was set;
  // end gives the session its lock_timeout back and ends the savepoint,
  // rolling back to it when the lock was not had.
  bool beginPostgresLock(KTDHCM__* command, bool noWait);
  void endPostgresLock(KTDHCM__* command, bool noWait, bool savepoint, bool taken);
  bool inClientTransaction() const;
  bool runLockStatement(KTDHCM__* command, const char* text);
  // After a page read the pending request is carried out on the new
  // current row, except where the page statement itself took it (lock
  // type 0 on Oracle and the DBMSs whose drivers write the syntax).
  bool locksAfterPageRead() const;
  void SaveCurrentRow();
  void RestoreSavedRow();

  // Changing rows (ktdrsetedit.cpp): the edit state machine.
  void requireClientCache();
  static std::vector<int32_t> columnList(const int32_t* columns);
  // Query mode: every row of the result into the cache, the position kept.
  void fetchRemainingRows();
  void PrepareEditRow();
  // The accessor's values into cache row target, tracking changes against
  // the reference row (-1: none).
  void WriteRow(int32_t accessorId, const std::vector<int32_t>& columns, int32_t target,
                int32_t reference);
  void repairNullIndicator(KTDColumnDesc& binding, const KTDColumnDesc& cell);
  // A view of a cell of a row image to write into, sized as its slot.
  bool writableCell(unsigned char* row, int32_t column, KTDColumnDesc& cell) const;
  void StampTimestamps();
  // Re-points the executed command's row binding at a row image: its
  // fetches land there and its positioned operations send it.
  void pointRowBinding(unsigned char* row);
  // The binding back on the row the fetches use.
  void RebindRow();
  // Puts the driver's cursor on the current row (an absolute fetch of its
  // number in the result): false when it is not a row of the result.
  bool driverOnCurrentRow();
  // The driver's positioned update or insert of the current row, with the
  // edit row's values; the cache follows as after a generated change.
  int32_t positionedChange(bool add);
  // A move writes a pending change first.
  void writePendingChange();
  // The Oracle sequence name goes into the identity text: a plain name only.
  void checkSequenceName();

  // Writing a change (ktdrsetupdate.cpp).  Column numbers are 0-based
  // cache columns; a list holds 1-based numbers, empty for all.
  std::vector<int32_t> statementColumns(const std::vector<int32_t>& list) const;
  bool comparesKeysOnly() const;
  bool isKeyName(const std::string& name) const;
  std::string baseName(const std::string& name) const;
  std::vector<int32_t> whereColumns() const;
  // A large-object column written in this change (WriteBlob, SetBlobFilename).
  bool lobWritten(int32_t column) const;
  std::vector<int32_t> setColumns(const std::vector<int32_t>& list) const;
  // The columns an INSERT writes from the new row.
  std::vector<int32_t> insertColumns(const std::vector<int32_t>& list,
                                     const unsigned char* row) const;
  // A new row of a query: every cell NULL.
  void clearRow(int32_t position);
  void CollectNullColumns();
  void BuildUpdateSql(const std::vector<int32_t>& list);
  void appendCell(std::vector<tagKTDBINDING>& bindings, int32_t column, unsigned char* row) const;
  // A written large value as the next parameter, from its file record;
  // none is "Blob caching error".
  void appendLob(std::vector<tagKTDBINDING>& bindings, int32_t column);
  // The parameters of the generated statement: row A the new values (the
  // current row for a delete), row B the row as read.
  std::vector<tagKTDBINDING> statementParams(const std::vector<int32_t>& list, unsigned char* rowA,
                                             unsigned char* rowB);
  const KTDColumnDesc* columnNamed(const char* name) const;
  // The cells of the rows behind a user command's named bindings.
  void attachCells(std::vector<tagKTDBINDING>& bindings, unsigned char* rowA, unsigned char* rowB);
  // The UPDATE template reduced to the changed columns, and its bindings.
  std::string expandUpdateTemplate(const std::string& text,
                                   std::vector<tagKTDBINDING>& bindings) const;
  std::string commandText(KTDHCM__* command);
  // 3 written, 256 no row, -4 nothing to run; other failures raise.
  int32_t ExecuteRowChange(int32_t accessorId, const std::vector<int32_t>& list);
  int32_t ExecuteGeneratedUpdate(int32_t accessorId, const std::vector<int32_t>& list);
  KTDHCM__* newStatementCommand();
  int32_t changeWritten(int32_t rc, KTDHCM__* command, const std::string& text, bool generated);
  // The cache and the position after a change written.
  void followChange();
  std::string identityText() const;
  void FetchIdentity();

  // Fetching and navigation.
  int32_t GetMetaInfo(KTDHCM__* command);
  void ensureLayout();
  void BindRow(KTDHCM__* command, int32_t* accessorId, int32_t row, bool keep, bool full);
  void StoreFetchedRow(int32_t row);
  // Added columns carry no database value.
  void clearAddedColumns(unsigned char* image) const;
  int32_t FetchOneRow();
  int32_t resultEnded(int32_t rc);
  int32_t fetch(int32_t orientation, int32_t count, int32_t* obtained = nullptr);
  void rebindForwardRow();
  int32_t currentRow() const { return clientCache_ ? position_ - 1 : 0; }

  // Large values (ktdrsetblob.cpp): true when the driver's cursor stands on
  // the current row, so that its value is read straight from the driver.
  bool readsLobFromDriver() const;
  // A client-side recordset whose current row is the last one fetched and
  // keeps no local copies of large values: the row the driver stands on.
  bool rowUnderDriverCursor() const;
  // A driver call on a large value that did not pass: "General fault. ".
  void checkLobCall(int32_t rc);
  KTDColumnDesc lobCell(int32_t column);
  int32_t readCachedPrefix(int32_t column, void* buffer, int32_t* length);
  // Reads the current row's value through a table-mode statement: the
  // current-row command, or a primary-key search of the row.
  void cacheTableRowValue(int32_t column, void* buffer, int32_t* length);
  // Query mode: the current row read again by a SELECT of its values.
  void cacheQueryRowValue(int32_t column, void* buffer, int32_t* length);
  // The SELECT of a cache row by its values (NULL cells as NULL tests,
  // large values not compared), its parameters bound on the row's cells.
  // Its columns are numbered as the row's.
  std::string rowSelectText(int32_t row, std::vector<tagKTDBINDING>& bindings);
  // The current row's physical number, -1 without one, and the position
  // of that row among the visible rows (1 when it is hidden; both end
  // flags when no row is visible).
  int32_t rememberedRow() const;
  void returnToRow(int32_t physicalRow);
  // The table-mode key of the current row as bookmarks hold it, and the
  // registry made by a table-mode Open and gone with the recordset
  // (ktdrsetbookmark.cpp).
  std::vector<unsigned char> bookmarkKey();
  // The bytes of a key image's value area.
  static size_t keyValueSize(const std::vector<tagKTDRSNAMEBINDING>& keys);
  void openBookmarks();
  void closeBookmarks();

  const tagIKTCmd* cmd_ = nullptr;
  KTDHCM__* clientCmd_ = nullptr;
  KTDHCN__* connection_ = nullptr;
  const tagIKTCon* conTable_ = nullptr;
  int32_t accessorId_ = 0;
  std::array<KTDHCM__*, 5> userCmds_{};
  std::array<int32_t, 5> userAccessorIds_{};
  std::array<std::vector<tagKTDBINDING>, 5> userBindings_;
  bool autoRefresh_ = false;
  bool endFlag_ = false;
  bool startFlag_ = false;
  int32_t autoIncColumn_ = -1;
  std::string sequenceName_;
  KTDRowCache cache_{10, 100};
  std::multimap<int32_t, KTDColumnDesc> accessors_;
  int32_t nextAccessorId_ = 0;
  int32_t position_ = -1;
  bool clientCache_ = false;
  int32_t cursorLocation_ = 0;
  bool rebind_ = true;
  int32_t serverEncoding_ = 0;
  int32_t clientEncoding_ = 1;
  bool allFetched_ = false;
  bool rowFetched_ = false;
  std::vector<tagKTDRSNAMEBINDING> orderBindings_, keyDefs_, requestedOrder_;
  std::vector<tagKTDRSNAMEBINDING> navigationKey_, sortTextColumns_;
  std::string statementTable_;      // option 110 as answered
  std::string statementTableName_;  // the statement's table without its alias
  KTDAliasMap columnAliases_;
  mutable std::string dependentFieldsForm_;
  std::vector<std::string> keyColumnNames_;
  int32_t keyLength_ = 0;
  std::string tableName_;
  std::string selectList_;
  std::array<std::string, 8> textFragments_;
  std::string toolsCondition_;
  int32_t tableColumnCount_ = 0;
  int32_t lockFlags_ = -1;
  bool cachingFind_ = false;
  bool opened_ = false;
  bool counted_ = false;
  KTDDbmsFlags dbms_;
  void* option114_ = nullptr;
  void* advHints_ = nullptr;
  int32_t resultSet_ = 0;
  bool twoPageMode_ = false;
  bool autoTimestamp_ = false;
  bool allWrittenChanged_ = false;
  bool emptyQuery_ = false;
  bool formatColumn_ = false;
  int32_t blobLimit_ = 0;
  bool blobCache_ = false;
  bool blobCaching_ = false;
  int32_t lockType_ = 1;
  bool fullShiftMode_ = false;
  bool passiveControl_ = true;
  bool orderWithoutKeys_ = false;
  bool batch_ = false;
  std::vector<tagKTDBINDING> additionalParams_;
  bool restoreOnCancel_ = true;
  bool nullConversion_ = false;
  bool backgroundFetch_ = false;
  bool option144_ = false;
  int32_t repairNullData_ = 0;
  bool tableMode_ = false;
  int32_t windowStart_ = -1, windowEnd_ = -1;
  std::array<Statement, kSlots> statements_;
  KTDHCM__* currentRowCmd_ = nullptr;
  PageInputs nextInputs_, prevInputs_;
  std::vector<unsigned char> lowBounds_, highBounds_;
  std::vector<unsigned char> savedRow_;
  bool rowSaved_ = false;
  std::vector<unsigned char> foundRow_;
  bool heldApart_ = false, continueFromFound_ = false;
  struct HeldRow {
    std::vector<unsigned char> row;
    bool heldApart = false, continueFromFound = false;
  } heldBefore_;  // the found-row buffer before the last search held a row
  KeySearchInputs keySearchInputs_;
  int32_t keySearchCond_ = 0;
  std::vector<unsigned char> keySearchValues_;
  bool resetPending_ = false;
  std::vector<unsigned char> staging_;
  // Editing: state 0 none, 1 edit, 2 add; the edit row and the row as read
  // (-1: none) are cache positions; columns are 0-based.
  int32_t editState_ = 0, editAccessor_ = 0, editRow_ = -1, referenceRow_ = -1;
  std::set<int32_t> changedColumns_, nullColumns_, setBound_;
  std::string updateText_;
  // Large-object slots stay at fixed addresses while the driver holds them.
  std::vector<tagKTDLOBSLOT> lobSlots_;
  int32_t lobIndicator_ = 0;
  KTDLobFiles lobFiles_;
  KTDHCM__* lobStatement_ = nullptr;  // the generated read of query mode
  int32_t lobStatementBind_ = -1;
  std::unique_ptr<bm_manager> bookmarks_;
  // The prefetch thread and the lock every entry takes while it can run.
  bool prefetchWanted() const;
  void startPrefetch();
  void stopPrefetch();
  void prefetchLoop();
  std::recursive_mutex section_;
  std::condition_variable_any prefetchWake_, prefetchDone_;
  std::thread prefetch_;
  bool prefetchStop_ = false, prefetchEnded_ = false, inPrefetch_ = false;
  int64_t prefetchRuns_ = 0;
};
