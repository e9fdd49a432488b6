#include "btrstore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "btrkeyform.h"
#include "btrredo.h"
#include "btrstatus.h"

namespace {

// Files of the first format give positions through AUTOINCREMENT and index
// every key table on pos; the second keeps the highest position a deletion
// freed in meta "top" and indexes on pos only the keys with duplicates.
constexpr const char* kFormats[] = {"ktbtrv 1", "ktbtrv 2"};
constexpr int kFormat = 2;

// The files this process's connections have open, with their counts.
std::mutex inodeMutex;
std::map<Inode, int>& openInodes() {
  static auto* m = new std::map<Inode, int>;
  return *m;
}

std::string keyTable(const BtrKey& key) { return "k" + std::to_string(key.number); }

// The entries after (?1, ?2) in a walk's order.  In a key without
// duplicates every seq is 0, so that is every kb above ?1: a condition
// SQLite meets by its seek alone, where the pair is compared again on
// every row.
std::string afterEntry(bool duplicates, bool down) {
  if (duplicates) return down ? "(k.kb, k.seq) < (?1, ?2)" : "(k.kb, k.seq) > (?1, ?2)";
  return down ? "k.kb < ?1" : "k.kb > ?1";
}

std::string navSql(const std::string& t, int how, bool carries, bool duplicates) {
  static const char* const tails[] = {
      "ORDER BY k.kb, k.seq LIMIT 1",
      "ORDER BY k.kb DESC, k.seq DESC LIMIT 1",
      "",
      "",
      "WHERE k.kb = ?1 ORDER BY k.kb, k.seq LIMIT 1",
      "WHERE k.kb > ?1 ORDER BY k.kb, k.seq LIMIT 1",
      "WHERE k.kb >= ?1 ORDER BY k.kb, k.seq LIMIT 1",
      "WHERE k.kb < ?1 ORDER BY k.kb DESC, k.seq DESC LIMIT 1",
      "WHERE k.kb <= ?1 ORDER BY k.kb DESC, k.seq DESC LIMIT 1",
  };
  std::string tail = tails[how];
  if (how == BtrStore::kNext)
    tail = "WHERE " + afterEntry(duplicates, false) + " ORDER BY k.kb, k.seq LIMIT 1";
  if (how == BtrStore::kPrev)
    tail = "WHERE " + afterEntry(duplicates, true) + " ORDER BY k.kb DESC, k.seq DESC LIMIT 1";
  if (carries)
    return "SELECT k.kb, k.seq, k.pos, k.ver, k.fixed, k.tail FROM " + t + " AS k " + tail;
  // CROSS JOIN keeps the key table outside, so the walk follows its order.
  return "SELECT k.kb, k.seq, k.pos, r.ver, r.fixed, r.tail FROM " + t +
         " AS k CROSS JOIN rec AS r ON r.pos = k.pos " + tail;
}

std::string keyOpSql(const std::string& t, int op, bool posIndexed, bool carries) {
  // The entry of the record at ?1; without an index on pos it is found by
  // its value, the parameter kbAt.
  auto entry = [posIndexed](const char* kbAt) {
    return posIndexed ? std::string(" WHERE pos = ?1")
                      : std::string(" WHERE kb = ") + kbAt + " AND seq = 0 AND pos = ?1";
  };
  switch (op) {
    case BtrStore::kSeqOfPos:
      return "SELECT kb, seq FROM " + t + " WHERE pos = ?1";
    case BtrStore::kLastSeq:
      return "SELECT seq FROM " + t + " WHERE kb = ?1 ORDER BY seq DESC LIMIT 1";
    case BtrStore::kInsert:
      if (carries)
        return "INSERT INTO " + t +
               "(kb, seq, pos, ver, fixed, tail) VALUES(?1, ?2, ?3, ?4, ?5, ?6)";
      return "INSERT INTO " + t + "(kb, seq, pos) VALUES(?1, ?2, ?3)";
    case BtrStore::kDelete:
      return "DELETE FROM " + t + entry("?2");
    case BtrStore::kRefresh:
      return "UPDATE " + t + " SET ver = ?2, fixed = ?3, tail = ?4" + entry("?5");
    default:
      return "SELECT count(DISTINCT kb) FROM " + t;
  }
}

constexpr char kKeepTopText[] =
    "INSERT OR REPLACE INTO meta(k, v) SELECT 'top', ?1 WHERE ?1 > coalesce((SELECT max(pos) FROM"
    " rec), 0) AND ?1 > coalesce((SELECT v FROM meta WHERE k = 'top'), 0)";

constexpr int kStepCountForSql = 6;
const char* const kRecSql[] = {
    "SELECT pos, ver, fixed, tail FROM rec ORDER BY pos LIMIT 1",
    "SELECT pos, ver, fixed, tail FROM rec ORDER BY pos DESC LIMIT 1",
    "SELECT pos, ver, fixed, tail FROM rec WHERE pos > ?1 ORDER BY pos LIMIT 1",
    "SELECT pos, ver, fixed, tail FROM rec WHERE pos < ?1 ORDER BY pos DESC LIMIT 1",
    "SELECT pos, ver, fixed, tail FROM rec WHERE pos = ?1",
    "SELECT pos, ver, fixed, tail FROM rec WHERE pos > ?1 ORDER BY pos LIMIT ?2",
    "INSERT INTO rec(pos, ver, fixed, tail) VALUES(?3, 1, ?1, ?2)",
    "UPDATE rec SET ver = ?4, fixed = ?1, tail = ?2 WHERE pos = ?3",
    "DELETE FROM rec WHERE pos = ?1",
    "SELECT count(*) FROM rec",
    "INSERT OR REPLACE INTO meta(k, v) VALUES('top', ?1)",
    "SELECT max(coalesce((SELECT max(pos) FROM rec), 0), coalesce((SELECT v FROM meta WHERE k ="
    " 'top'), 0))",
};

static_assert(sizeof kRecSql / sizeof kRecSql[0] == kStepCountForSql + BtrStore::kRecHighest + 1);

// The first format's insert, which AUTOINCREMENT numbers, and its highest
// position.
const char* const kRecInsertFirstFormat = "INSERT INTO rec(ver, fixed, tail) VALUES(1, ?1, ?2)";
const char* const kRecHighestFirstFormat =
    "SELECT coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'rec'), 0)";

// Closes a connection unless it was handed on.
struct DbGuard {
  sqlite3* db;
  ~DbGuard() { sqlite3_close_v2(db); }
  sqlite3* release() { return std::exchange(db, nullptr); }
};

std::string metaValue(sqlite3* db, const char* k) {
  BtrStmt s(db, "SELECT v FROM meta WHERE k = ?1");
  s.bindText(1, k);
  return s.step() ? s.bytes(0) : std::string();
}

void putMeta(sqlite3* db, const char* k, const std::string& v) {
  BtrStmt s(db, "INSERT INTO meta(k, v) VALUES(?1, ?2)");
  s.bindText(1, k).bind(2, v);
  if (int rc = s.run()) throw BtrFault{btrSqliteStatus(rc)};
}

// The objects of a file with this layout, as sqlite_master lists them
// ordered by name: type, name and the statement that made it ("" for the
// index SQLite makes itself).
struct SchemaObject {
  const char* type;
  std::string name, sql;
};

std::vector<SchemaObject> schemaOf(const BtrFileLayout& layout, int format) {
  std::vector<SchemaObject> all = {
      {"table", "meta", "CREATE TABLE meta(k TEXT PRIMARY KEY, v BLOB)"},
      {"index", "sqlite_autoindex_meta_1", ""},
  };
  if (format == 1) {
    all.push_back({"table", "rec",
                   "CREATE TABLE rec(pos INTEGER PRIMARY KEY AUTOINCREMENT, ver INTEGER NOT NULL,"
                   " fixed BLOB NOT NULL, tail BLOB)"});
    all.push_back({"table", "sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"});
  } else {
    all.push_back({"table", "rec",
                   "CREATE TABLE rec(pos INTEGER PRIMARY KEY, ver INTEGER NOT NULL,"
                   " fixed BLOB NOT NULL, tail BLOB)"});
  }
  for (const auto& k : layout.keys) {
    std::string t = keyTable(k);
    all.push_back({"table", t,
                   "CREATE TABLE " + t + "(kb BLOB, seq INTEGER, pos INTEGER, " +
                       (btrCarriesRecord(format, layout, k)
                            ? "ver INTEGER NOT NULL, fixed BLOB NOT NULL, tail BLOB, "
                            : "") +
                       "PRIMARY KEY(kb, seq)) WITHOUT ROWID"});
    if (btrPosIndexed(format, k))
      all.push_back({"index", t + "pos", "CREATE INDEX " + t + "pos ON " + t + "(pos)"});
  }
  std::sort(all.begin(), all.end(),
            [](const SchemaObject& a, const SchemaObject& b) { return a.name < b.name; });
  return all;
}

// Whether the database holds exactly the objects of the layout: no table
// changed, no key missing, no trigger or view added.
bool exactSchema(sqlite3* db, const BtrFileLayout& layout, int format) {
  std::vector<SchemaObject> want = schemaOf(layout, format);
  BtrStmt s(db, "SELECT type, name, coalesce(sql, '') FROM sqlite_master ORDER BY name");
  size_t i = 0;
  for (; s.step(); ++i) {
    if (i == want.size() || s.bytes(0) != want[i].type || s.bytes(1) != want[i].name ||
        s.bytes(2) != want[i].sql)
      return false;
  }
  return i == want.size();
}

// Reads and checks what meta says and the schema; 30 for anything but one
// of our files.
int16_t readLayout(sqlite3* db, BtrFileLayout& layout, int& format) {
  try {
    std::string named = metaValue(db, "format");
    format = 0;
    for (int f = 1; f <= kFormat; ++f)
      if (named == kFormats[f - 1]) format = f;
    if (!format) return kBtrNotOurFile;
    std::string bytes = metaValue(db, "file") + metaValue(db, "keys") + metaValue(db, "acs");
    if (btrParseLayout(reinterpret_cast<const uint8_t*>(bytes.data()),
                       static_cast<uint32_t>(bytes.size()), true, layout) != kBtrOk)
      return kBtrNotOurFile;
    if (!exactSchema(db, layout, format)) return kBtrNotOurFile;
  } catch (const BtrFault& f) {
    if (f.status == kBtrFileInUse) return f.status;
    return kBtrNotOurFile;
  }
  return kBtrOk;
}

void writeSchema(sqlite3* db, const BtrFileLayout& layout) {
  btrExec(db, "PRAGMA journal_mode=WAL");
  btrExec(db, "BEGIN");
  for (const auto& o : schemaOf(layout, kFormat))
    if (!o.sql.empty()) btrExec(db, o.sql.c_str());
  std::string all = layout.serialize();
  size_t keys = layout.segmentCount() * kLayoutSize;
  putMeta(db, "format", kFormats[kFormat - 1]);
  putMeta(db, "file", all.substr(0, kLayoutSize));
  putMeta(db, "keys", all.substr(kLayoutSize, keys));
  if (!layout.acs.empty()) putMeta(db, "acs", layout.acs);
  btrExec(db, "COMMIT");
}

// Whether a write-ahead log with frames lies beside the file.
bool walWithFrames(const std::string& path) {
  constexpr off_t kWalHeader = 32;
  struct stat st;
  return ::stat((path + "-wal").c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_size > kWalHeader;
}

// An SQLite file whole as its header describes it: the magic, and at least
// as many pages as the header counts (the main file only grows at a
// checkpoint, which writes the header too).  A checkpoint writes the pages
// in order, the first with the new count: while another process runs one
// the file is shorter than its header says, and the log beside it still
// holds every page.  The size is taken after the header is read: one taken
// before may predate a checkpoint that grew the file and emptied its log.
bool wholeSqliteFile(const std::string& path) {
  unsigned char h[100];
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t got = ::pread(fd, h, sizeof h, 0);
  struct stat st;
  bool sized = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!sized || got != static_cast<ssize_t>(sizeof h) || memcmp(h, "SQLite format 3", 16) != 0)
    return false;
  auto be32 = [&h](int at) {
    return uint32_t{h[at]} << 24 | uint32_t{h[at + 1]} << 16 | uint32_t{h[at + 2]} << 8 | h[at + 3];
  };
  uint64_t pageSize = h[16] << 8 | h[17];
  if (pageSize == 1) pageSize = 65536;
  bool countValid = be32(24) == be32(92);
  return !countValid || static_cast<uint64_t>(st.st_size) >= be32(28) * pageSize ||
         walWithFrames(path);
}

// Whether this process may write the file and make its journal beside it.
bool writablePlace(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 &&
         faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The URI that opens a file for reading only; immutable when not even the
// WAL's index can be had.
std::string readOnlyUri(const std::string& path, bool immutable) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (isalnum(c) || strchr("/._-~", c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri + (immutable ? "?mode=ro&immutable=1" : "?mode=ro");
}

// A store's connection serves one client, whose lock every call holds:
// SQLite need not lock it again at every call.
int16_t openDb(const std::string& name, int flags, sqlite3*& db) {
  int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_CANTOPEN) return kBtrFileNotFound;
  if (rc != SQLITE_OK) return btrSqliteStatus(rc);
  sqlite3_busy_timeout(db, btrLockWaitMs());
  return kBtrOk;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A file of our own beside the target, to be renamed over it when whole.
std::string freshSibling(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) break;
  }
  return {};
}

void removeSidecars(const std::string& path) {
  ::unlink((path + "-wal").c_str());
  ::unlink((path + "-shm").c_str());
}

}  // namespace

bool btrPosIndexed(int format, const BtrKey& key) {
  return format == 1 || (key.flags & kSegDuplicates);
}

bool btrCarriesRecord(int format, const BtrFileLayout& layout, const BtrKey& key) {
  return format >= 2 && !layout.keys.empty() && key.number == layout.keys[0].number;
}

int16_t btrReadFileLayout(sqlite3* db, BtrFileLayout& layout, int& format) {
  return readLayout(db, layout, format);
}

const char* const kBtrKeepTopSql = kKeepTopText;

int16_t BtrStore::open(const std::string& path, BtrTrnState& trn, std::shared_ptr<BtrStore>& out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return kBtrFileNotFound;
  if (!S_ISREG(st.st_mode)) return kBtrNotOurFile;
  Inode inode{st.st_dev, st.st_ino};
  bool writable = writablePlace(path);
  std::unique_ptr<BtrLocks> locks;
  if (int16_t status = BtrLocks::open(path, st, writable, &trn, locks)) return status;
  std::lock_guard<std::mutex> lock(inodeMutex);
  // Closing a descriptor of a file drops this process's POSIX locks on it,
  // SQLite's among them: the header is read only while no connection here
  // has the file open.
  if (openInodes()[inode] == 0 && !wholeSqliteFile(path)) return kBtrNotOurFile;
  DbGuard g{nullptr};
  BtrFileLayout layout;
  int format = 0;
  if (writable) {
    if (int16_t status = openDb(path, SQLITE_OPEN_READWRITE, g.db)) return status;
    if (int16_t status = readLayout(g.db, layout, format)) return status;
    btrExec(g.db, "PRAGMA synchronous=NORMAL");
  } else {
    // SQLite's read-only mode needs the WAL's index beside the file; where
    // that cannot be made, nobody can write the file here either, and it
    // is read as it stands.
    int16_t status = openDb(readOnlyUri(path, false), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, g.db);
    if (!status) status = readLayout(g.db, layout, format);
    if (status == kBtrNotOurFile) {
      sqlite3_close_v2(g.release());
      status = openDb(readOnlyUri(path, true), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, g.db);
      if (!status) status = readLayout(g.db, layout, format);
    }
    if (status) return status;
  }
  out.reset(new BtrStore(g.release(), std::move(layout), trn, std::move(locks)));
  out->inode_ = inode;
  out->format_ = format;
  // Journals name their files for any process, whatever its directory.
  std::error_code ec;
  out->path_ = std::filesystem::absolute(path, ec).string();
  if (ec) out->path_ = path;
  out->readOnly_ = !writable;
  ++openInodes()[inode];
  sqlite3_busy_handler(out->db_, &BtrStore::busyWait, out.get());
  return kBtrOk;
}

int16_t BtrStore::create(const std::string& path, const BtrFileLayout& layout, bool replace) {
  if (!replace && exists(path)) return kBtrFileExists;
  std::string fresh = freshSibling(path);
  if (fresh.empty()) return kBtrCreateFailed;
  int16_t status = kBtrOk;
  {
    DbGuard g{nullptr};
    int rc = sqlite3_open_v2(fresh.c_str(), &g.db, SQLITE_OPEN_READWRITE, nullptr);
    try {
      if (rc != SQLITE_OK) throw BtrFault{kBtrCreateFailed};
      writeSchema(g.db, layout);
    } catch (const BtrFault& f) {
      status = f.status == kBtrDiskFull ? kBtrDiskFull : kBtrCreateFailed;
    }
  }
  // The file's open lock, exclusive, keeps every open out while the new file
  // takes the name: 85 while anyone has the old one open.
  std::unique_ptr<BtrLocks> locks;
  struct stat st;
  if (status == kBtrOk) {
    if (::stat(fresh.c_str(), &st) != 0)
      status = kBtrCreateFailed;
    else
      status = BtrLocks::open(path, st, true, nullptr, locks);
  }
  if (status == kBtrOk && locks->holdOpen(true) != kBtrOk) status = kBtrFileInUse;
  if (status == kBtrOk) {
    removeSidecars(path);
    if (::rename(fresh.c_str(), path.c_str()) != 0) status = kBtrCreateFailed;
  }
  if (status != kBtrOk) {
    ::unlink(fresh.c_str());
    removeSidecars(fresh);
  }
  return status;
}

BtrStore::BtrStore(sqlite3* db, BtrFileLayout layout, BtrTrnState& trn,
                   std::unique_ptr<BtrLocks> locks)
    : db_(db),
      layout_(std::move(layout)),
      trn_(trn),
      locks_(std::move(locks)),
      keyStmts_(layout_.keys.size()) {}

bool BtrStore::stillAt(const std::string& path) const {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && Inode{st.st_dev, st.st_ino} == inode_;
}

BtrStore::~BtrStore() {
  keyStmts_.clear();
  for (auto& s : recStmts_) s = BtrStmt();
  for (auto& s : trnStmts_) s = BtrStmt();
  std::lock_guard<std::mutex> lock(inodeMutex);
  sqlite3_close_v2(db_);
  if (--openInodes()[inode_] == 0) openInodes().erase(inode_);
}

// Waits for another connection's write lock, polling, until the wait runs
// out or waiting would close a cycle of this process's clients.
int BtrStore::busyWait(void* p, int count) {
  auto* store = static_cast<BtrStore*>(p);
  auto now = std::chrono::steady_clock::now();
  if (count == 0) store->busyUntil_ = now + std::chrono::milliseconds(btrLockWaitMs());
  if (now >= store->busyUntil_ || !store->locks_->waitFor(kLockWriter)) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

// Takes the write lock, and with it looks at the sidecar's mark: a commit
// over several files that a crash cut short is finished before this file
// is written again (btrredo.h).
void BtrStore::freshenReads() {
  if (trnOpen_ || !trn_.active) return endReads();
  uint64_t stamp = changeStamp();
  if (readTrnOpen_ && stamp && stamp == readStamp_) return;
  endReads();
  if (!stamp || trnRun(kBeginRead) != SQLITE_OK) return;
  readTrnOpen_ = true;
  readStamp_ = stamp;
  joinTransaction();  // so that the transaction's end ends it
}

void BtrStore::endReads() {
  if (!readTrnOpen_) return;
  readTrnOpen_ = false;
  if (!sqlite3_get_autocommit(db_)) trnRun(kCommit);
}

void BtrStore::beginImmediate() {
  endReads();
  for (int tries = 0;; ++tries) {
    int rc = trnRun(kBegin);
    locks_->doneWaiting();
    if ((rc & 0xFF) == SQLITE_BUSY) throw BtrFault{kBtrDeadlock};
    if (rc != SQLITE_OK) throw BtrFault{btrSqliteStatus(rc)};
    std::string journal = locks_->mark();
    if (journal.empty()) return;
    BtrJournalState state = btrJournalState(journal);
    if (state == BtrJournalState::kUnreadable) {
      trnRun(kRollback);
      throw BtrFault{kBtrIoError};
    }
    if (state != BtrJournalState::kWhole) {
      if (state == BtrJournalState::kPartial) ::unlink(journal.c_str());
      locks_->setMark("");
      return;
    }
    trnRun(kRollback);
    if (tries == 2) throw BtrFault{kBtrFileInUse};
    if (int16_t status = btrFinishJournal(journal)) throw BtrFault{status};
  }
}

int16_t BtrStore::settle() {
  if (readOnly_ || locks_->mark().empty()) return kBtrOk;
  try {
    beginImmediate();
  } catch (const BtrFault& f) {
    return f.status;
  }
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return kBtrOk;
}

void BtrStore::joinTransaction() {
  if (!joined_) trn_.touched.push_back(shared_from_this());
  joined_ = true;
}

int16_t BtrStore::claimFile() {
  if (!trn_.active || !trn_.exclusive)
    return locks_->heldByOther(kLockTransaction) ? kBtrFileInUse : kBtrOk;
  if (fileLocked_) return kBtrOk;
  if (int16_t status = locks_->hold(kLockTransaction, false, kBtrFileInUse)) return status;
  fileLocked_ = true;
  joinTransaction();
  return kBtrOk;
}

void BtrStore::begin() {
  if (trn_.active && trn_.lost) throw BtrFault{kBtrTransactionLost};
  if (int16_t status = claimFile()) throw BtrFault{status};
  if (!trn_.active) return beginImmediate();
  if (!trnOpen_) {
    beginImmediate();
    trnOpen_ = true;
    locks_->markHeld(kLockWriter, true);
    joinTransaction();
  }
  changesAtBegin_ = sqlite3_total_changes64(db_);
}

void BtrStore::guardWrite() {
  if (!trnOpen_ || guarded_) return;
  if (int rc = trnRun(kSavepoint)) throw BtrFault{btrSqliteStatus(rc)};
  guarded_ = true;
}

void BtrStore::commit() {
  if (!trn_.active) {
    if (int rc = trnRun(kCommit)) throw BtrFault{btrSqliteStatus(rc)};
    return;
  }
  if (!guarded_) return;
  guarded_ = false;
  if (int rc = trnRun(kRelease)) throw BtrFault{btrSqliteStatus(rc)};
}

int BtrStore::trnRun(TrnOp op) {
  static const char* const sql[] = {"BEGIN IMMEDIATE", "COMMIT",    "ROLLBACK",
                                    "SAVEPOINT w",     "RELEASE w", "ROLLBACK TO w",
                                    "BEGIN DEFERRED"};
  BtrStmt& s = trnStmts_[op];
  if (!s.prepared()) s = BtrStmt(db_, sql[op]);
  return s.run();
}

void BtrStore::rollback() {
  highest_ = -1;
  ++undone_;
  bool guarded = std::exchange(guarded_, false);
  if (sqlite3_get_autocommit(db_)) {
    // SQLite rolled the whole transaction back itself (a full disk, an I/O
    // error): what it held is gone, so must be the rest of it.
    if (trnOpen_) loseTransaction();
    return;
  }
  if (!trnOpen_) {
    trnRun(kRollback);
  } else if (guarded) {
    trnRun(kRollbackTo);
    trnRun(kRelease);
  } else if (sqlite3_total_changes64(db_) != changesAtBegin_) {
    // Part of an unguarded write stands, and nothing undoes it alone.
    trnRun(kRollback);
    loseTransaction();
  }
}

void BtrStore::loseTransaction() {
  trnOpen_ = false;
  locks_->markHeld(kLockWriter, false);
  trn_.lost = true;
}

std::string BtrStore::ownerRecord() { return metaValue(db_, "owner"); }

void BtrStore::setOwnerRecord(const std::string& record) {
  begin();
  try {
    guardWrite();
    putMeta(db_, "owner", record);
    noteMeta("owner");
    commit();
  } catch (...) {
    rollback();
    throw;
  }
}

void BtrStore::keepLocked(int64_t pos) {
  if (fileLocked_ || trnLocks_.count(pos) || locks_->list(pos)) return locks_->drop(pos);
  trnLocks_.insert(pos);
}

int16_t BtrStore::endTransaction(bool commit) {
  endReads();
  int rc = SQLITE_OK;
  if (trnOpen_) {
    if (commit) {
      sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
      rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    if (!commit || rc != SQLITE_OK) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      ++undone_;
    }
    trnOpen_ = false;
    locks_->markHeld(kLockWriter, false);
  }
  if (fileLocked_) locks_->drop(kLockTransaction);
  fileLocked_ = joined_ = false;
  othersHold_ = -1;
  highest_ = -1;
  notedPos_.clear();
  notedMeta_.clear();
  for (int64_t pos : trnLocks_) locks_->drop(pos);
  trnLocks_.clear();
  locks_->unlist();
  if (rc != SQLITE_OK) return btrSqliteStatus(rc);
  return kBtrOk;
}

BtrStmt& BtrStore::nav(const BtrKey& key, Nav how) {
  BtrStmt& s = keyStmts_[indexOf(key)][how];
  if (!s.prepared())
    s = BtrStmt(db_, navSql(keyTable(key), how, carriesRecord(key), key.flags & kSegDuplicates));
  return s;
}

BtrStmt& BtrStore::navAhead(const BtrKey& key) {
  BtrStmt& s = keyStmts_[indexOf(key)][kNavCount - 1];
  if (!s.prepared()) {
    const char* from = carriesRecord(key) ? "k" : "r";
    std::string sql = std::string("SELECT k.pos, ") + from + ".ver, " + from + ".fixed";
    if (layout_.variable()) sql += std::string(", ") + from + ".tail";
    if (entryInRow(key)) sql += ", k.kb, k.seq";
    sql += " FROM " + keyTable(key) + " AS k ";
    if (!carriesRecord(key)) sql += "CROSS JOIN rec AS r ON r.pos = k.pos ";
    sql += "WHERE " + afterEntry(key.flags & kSegDuplicates, false);
    s = BtrStmt(db_, sql + " ORDER BY k.kb, k.seq LIMIT ?3");
  }
  return s;
}

// The WAL index ("-shm") starts with two copies of a 48-byte header that
// every commit rewrites: its change counter, last frame, frame checksum and
// salts (new at every restart of the WAL) tell one state of the file from
// another.  The copies agree unless a writer is between them.  The index is
// SQLite's own mapping, asked of the connection's file: opening the "-shm"
// here and closing it again would drop SQLite's POSIX locks on it.
uint64_t BtrStore::changeStamp() {
  if (!walIndex_ && !readOnly_) {
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &f) == SQLITE_OK && f &&
        f->pMethods && f->pMethods->iVersion >= 2 && f->pMethods->xShmMap) {
      volatile void* region = nullptr;
      if (f->pMethods->xShmMap(f, 0, 32768, 0, &region) == SQLITE_OK && region)
        walIndex_ = static_cast<const volatile uint32_t*>(region);
    }
  }
  if (!walIndex_) return 0;
  // Words 2 to 9 of each copy, read in pairs: the counter, the init flag,
  // the last frame, the frame checksum and the salts.
  const auto* words = reinterpret_cast<const volatile uint64_t*>(walIndex_);
  uint64_t first[4], second[4];
  for (int i = 0; i < 4; ++i) first[i] = words[1 + i];
  std::atomic_thread_fence(std::memory_order_acquire);
  for (int i = 0; i < 4; ++i) second[i] = words[7 + i];
  if (first[0] != second[0] || first[1] != second[1] || first[2] != second[2] ||
      first[3] != second[3] || !(first[0] >> 32))
    return 0;
  // The counter and the last frame (the init flag and page size between
  // them do not change), the checksum, the salts.
  uint64_t h = 14695981039346656037ull;
  for (uint64_t w : {(first[0] & 0xFFFFFFFFu) | first[1] << 32, first[2], first[3]})
    h = (h ^ w) * 1099511628211ull;
  h = (h ^ static_cast<uint64_t>(sqlite3_total_changes64(db_))) * 1099511628211ull;
  h = (h ^ undone_) * 1099511628211ull;
  return h ? h : 1;
}

BtrStmt& BtrStore::keyOp(const BtrKey& key, KeyOp op) {
  BtrStmt& s = keyStmts_[indexOf(key)][kNavCount + op];
  if (!s.prepared())
    s = BtrStmt(db_, keyOpSql(keyTable(key), op, posIndexed(key), carriesRecord(key)));
  return s;
}

bool BtrStore::othersMayHoldRecords() {
  if (!fileLocked_) return true;
  if (othersHold_ < 0)
    othersHold_ = locks_->heldByOther(1, kLockTransaction - 1) || locks_->heldByOther(kLockListed);
  return othersHold_ != 0;
}

bool BtrStore::carriesRecord(const BtrKey& key) const {
  return btrCarriesRecord(format_, layout_, key);
}

int BtrStore::addEntry(const BtrKey& key, const std::string& kb, int64_t seq, int64_t pos,
                       int64_t ver, const std::string& fixed, const std::string& tail) {
  BtrStmt& s = keyOp(key, kInsert);
  s.bind(1, kb).bind(2, seq).bind(3, pos);
  if (carriesRecord(key)) s.bind(4, ver).bind(5, fixed).bindOrNull(6, tail);
  return s.run();
}

void BtrStore::refreshCopy(const BtrKey& key, int64_t pos, const std::string& kb, int64_t ver,
                           const std::string& fixed, const std::string& tail) {
  if (!carriesRecord(key)) return;
  BtrStmt& s = keyOp(key, kRefresh);
  s.bind(1, pos).bind(2, ver).bind(3, fixed).bindOrNull(4, tail);
  if (!posIndexed(key)) s.bind(5, kb);
  if (int rc = s.run()) throw BtrFault{btrSqliteStatus(rc)};
}

bool BtrStore::posIndexed(const BtrKey& key) const { return btrPosIndexed(format_, key); }

bool BtrStore::entryOf(const BtrKey& key, int64_t pos, const uint8_t* fixed, std::string& kb,
                       int64_t& seq) {
  if (!posIndexed(key)) {
    seq = 0;
    return btrKeyFromRecord(key, layout_.acsMap(), fixed, kb);
  }
  BtrStmt& s = keyOp(key, kSeqOfPos);
  BtrReset r(s);
  if (!s.bind(1, pos).step()) return false;
  kb = s.bytes(0);
  seq = s.integer(1);
  return true;
}

void BtrStore::dropEntry(const BtrKey& key, int64_t pos, const std::string& kb) {
  BtrStmt& s = keyOp(key, kDelete);
  s.bind(1, pos);
  if (!posIndexed(key)) s.bind(2, kb);
  if (int rc = s.run()) throw BtrFault{btrSqliteStatus(rc)};
}

int64_t BtrStore::nextPosition() { return format_ == 1 ? 0 : highestPosition() + 1; }

int64_t BtrStore::insertRecord(const std::string& fixed, const std::string& tail, int64_t pos) {
  BtrStmt& s = recOp(kRecInsert);
  s.bind(1, fixed).bindOrNull(2, tail);
  if (format_ != 1) s.bind(3, pos ? pos : nextPosition());
  if (int rc = s.run()) throw BtrFault{btrSqliteStatus(rc)};
  int64_t given = sqlite3_last_insert_rowid(db_);
  if (highest_ >= 0) highest_ = given;
  return given;
}

void BtrStore::dropRecord(int64_t pos) {
  if (int rc = recOp(kRecDelete).bind(1, pos).run()) throw BtrFault{btrSqliteStatus(rc)};
  if (format_ == 1) return;
  // A position above every record left would be given out again: the
  // highest one freed stays in meta.
  int64_t highest = highestPosition();
  if (pos < highest) return;
  if (int rc = recOp(kRecPutTop).bind(1, pos).run()) throw BtrFault{btrSqliteStatus(rc)};
  noteMeta("top");
  if (highest_ >= 0) highest_ = pos;
}

int64_t BtrStore::highestPosition() {
  if (trnOpen_ && highest_ >= 0) return highest_;
  BtrStmt& s = recOp(kRecHighest);
  BtrReset r(s);
  int64_t highest = s.step() ? s.integer(0) : 0;
  // Under the transaction's write lock nobody else gives out positions:
  // the writes here keep the value until the lock goes or a write is
  // undone.
  highest_ = trnOpen_ ? highest : -1;
  return highest;
}

BtrStmt& BtrStore::step(Step how) {
  BtrStmt& s = recStmts_[how];
  if (!s.prepared())
    s = BtrStmt(db_, how == kStepAhead && !layout_.variable()
                         ? "SELECT pos, ver, fixed FROM rec WHERE pos > ?1 ORDER BY pos LIMIT ?2"
                         : kRecSql[how]);
  return s;
}

BtrStmt& BtrStore::recOp(RecOp op) {
  BtrStmt& s = recStmts_[kStepCount + op];
  if (!s.prepared()) {
    const char* sql = kRecSql[kStepCount + op];
    if (format_ == 1 && op == kRecInsert) sql = kRecInsertFirstFormat;
    if (format_ == 1 && op == kRecHighest) sql = kRecHighestFirstFormat;
    s = BtrStmt(db_, sql);
  }
  return s;
}
