// The redo journal of transactions over several files (btrredo.h).
//
// The journal, little-endian: "ktbtrv redo 1\n", the count of files, each
// file, and the 64-bit FNV-1a checksum of everything before it.  A file:
// its path, device and inode, the highest position given out, its key numbers, its
// records and its meta values.  A record: its position, whether it is
// there, and then its version, fixed part, tail and, for each key, whether
// it is in the key and its entry's value and place.  A meta value: its
// name, whether it is there, its value.  Texts and values are a 32-bit
// length and the bytes.
#include "btrredo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "btrbytes.h"
#include "btrkeyform.h"
#include "btrstatus.h"
#include "btrstore.h"

namespace {

constexpr char kMagic[] = "ktbtrv redo 1\n";
// The terminating NUL is left out, so the magic takes 14 bytes in the journal.
constexpr size_t kMagicSize = sizeof kMagic - 1;

uint64_t checksum(const char* p, size_t n) {
  uint64_t h = 14695981039346656037ull;
  // Each byte is xored in before the multiplication, which wraps modulo 2^64. The cast stops bytes
  // from 0x80 up being sign-extended where char is signed.
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
  return h;
}

void put64(std::string& out, uint64_t v) {
  uint8_t b[8];
  putLe64(b, v);
  out.append(reinterpret_cast<const char*>(b), 8);
}
void put32(std::string& out, uint32_t v) {
  uint8_t b[4];
  putLe32(b, v);
  out.append(reinterpret_cast<const char*>(b), 4);
}
void putBytes(std::string& out, const void* p, size_t n) {
  // The length is cut to 32 bits, so a value must stay below 4 GiB or the fields after it would be
  // misread.
  put32(out, static_cast<uint32_t>(n));
  out.append(static_cast<const char*>(p), n);
}
void putBytes(std::string& out, const std::string& s) { putBytes(out, s.data(), s.size()); }

// Reads a journal's fields; any read past its end marks it bad.
class Reader {
 public:
  // Keeps a reference, so the text must outlive the reader. The end given is where the checksum
  // starts, which keeps a damaged length from running into it.
  Reader(const std::string& s, size_t from, size_t to) : s_(s), at_(from), end_(to) {}
  bool ok() const { return ok_; }
  uint64_t u64() { return take(8) ? le64(p(8)) : 0; }
  uint32_t u32() { return take(4) ? le32(p(4)) : 0; }
  uint8_t u8() { return take(1) ? static_cast<uint8_t>(s_[at_ - 1]) : 0; }
  std::string bytes() {
    uint32_t n = u32();
    return take(n) ? s_.substr(at_ - n, n) : std::string();
  }

 private:
  bool take(size_t n) {
    // Failure sticks: later reads give 0 or an empty string, so a caller can read a run of fields
    // and test ok() once. Comparing with the bytes left avoids the overflow that at_ + n could
    // have.
    if (!ok_ || end_ - at_ < n) return ok_ = false;
    at_ += n;
    return true;
  }
  // Looks backwards because take has already moved past the n bytes.
  const uint8_t* p(size_t n) const { return reinterpret_cast<const uint8_t*>(s_.data() + at_ - n); }
  const std::string& s_;
  size_t at_, end_;
  bool ok_ = true;
};

bool readWhole(const std::string& path, std::string& out, bool& missing) {
  missing = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Only ENOENT counts as missing. A symbolic link, refused by O_NOFOLLOW, or a permission error
    // must not pass for a journal that was finished and removed.
    missing = errno == ENOENT;
    return false;
  }
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// The journal's body (between magic and checksum) when it is whole.
BtrJournalState load(const std::string& journal, std::string& bytes) {
  bool missing;
  if (!readWhole(journal, bytes, missing))
    return missing ? BtrJournalState::kMissing : BtrJournalState::kUnreadable;
  // The shortest journal is 26 bytes: 14 of magic, 4 for the file count and 8 of checksum.
  // Anything shorter is taken as a write that was cut off.
  if (bytes.size() < kMagicSize + 12 || bytes.compare(0, kMagicSize, kMagic) != 0)
    return BtrJournalState::kPartial;
  size_t body = bytes.size() - 8;
  uint64_t sum = le64(reinterpret_cast<const uint8_t*>(bytes.data() + body));
  return sum == checksum(bytes.data(), body) ? BtrJournalState::kWhole : BtrJournalState::kPartial;
}

std::string dirOf(const std::string& path) {
  // "/a" gives "/", "a" gives "." and "/d/a" gives "/d".
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void syncDir(const std::string& path) {
  // Syncing the directory makes a created or removed name last through a power loss. It is best
  // effort: failure is not reported.
  int fd = ::open(dirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A new journal's name beside the first file.
std::string journalName(const std::string& first) {
  uint8_t r[8] = {};
  if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
    // Without random bytes the process id fills the upper 32 bits and the time is xored in below.
    // Should the name be taken already, O_EXCL in writeJournal fails rather than overwriting
    // another journal.
    uint64_t v = static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(time(nullptr));
    putLe64(r, v);
  }
  static const char hex[] = "0123456789abcdef";
  std::string name = first + "-redo-";
  for (uint8_t b : r) {
    name += hex[b >> 4];
    name += hex[b & 15];
  }
  return name;
}

// Writes and syncs the journal, with the first file's permission bits.
int16_t writeJournal(const std::string& name, const std::string& bytes, mode_t mode) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return kBtrIoError;
  // The umask may have cut the mode given to open, so it is set again to let the same users read
  // the journal as the file.
  bool ok = fchmod(fd, mode) == 0;
  for (size_t done = 0; ok && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      // errno is read before close and unlink, either of which may change it.
      int16_t status = errno == ENOSPC || errno == EFBIG ? kBtrDiskFull : kBtrIoError;
      ::close(fd);
      ::unlink(name.c_str());
      return status;
    }
    done += static_cast<size_t>(n);
  }
  ok = ok && ::fdatasync(fd) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(name.c_str());
    return kBtrIoError;
  }
  // The name has to be on disk too before a store commits, or a crash could leave one file
  // committed and no journal to complete the others.
  syncDir(name);
  return kBtrOk;
}

// Puts one file's after-images into it under its write lock, unless the
// journal is gone meanwhile (someone finished it) or the path now names
// another file.
int16_t applyFile(Reader& r, const std::string& journal) {
  // The fields are read in exactly the order appendAfterImages writes them; a change to one needs
  // the same change in the other.
  std::string path = r.bytes();
  uint64_t dev = r.u64(), ino = r.u64();
  int64_t sequence = static_cast<int64_t>(r.u64());
  std::vector<std::string> keyTables(r.u32());
  std::vector<int> keyNumbers;
  for (auto& t : keyTables) {
    keyNumbers.push_back(static_cast<int>(r.u32()));
    // Key number 3 lives in table k3.
    t = "k" + std::to_string(keyNumbers.back());
  }
  struct Record {
    int64_t pos;
    bool present = false;
    int64_t ver = 0;
    std::string fixed, tail;
    bool hasTail = false;
    std::vector<std::pair<bool, std::pair<std::string, int64_t>>> keys;
  };
  std::vector<Record> recs(r.u32());
  for (auto& rec : recs) {
    if (!r.ok()) return kBtrIoError;
    rec.pos = static_cast<int64_t>(r.u64());
    rec.present = r.u8();
    // For a deleted record nothing follows the flag, so the reader already stands at the next
    // record.
    if (!rec.present) continue;
    rec.ver = static_cast<int64_t>(r.u64());
    rec.fixed = r.bytes();
    rec.hasTail = r.u8();
    rec.tail = r.bytes();
    rec.keys.resize(keyTables.size());
    for (auto& k : rec.keys) {
      k.first = r.u8();
      if (!k.first) continue;
      k.second.first = r.bytes();
      k.second.second = static_cast<int64_t>(r.u64());
    }
  }
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> metas(r.u32());
  for (auto& m : metas) {
    m.first = r.bytes();
    m.second.first = r.u8();
    m.second.second = r.bytes();
  }
  // The whole entry is parsed before the database is opened, so one that ends early changes
  // nothing in its file.
  if (!r.ok()) return kBtrIoError;

  struct stat st;
  // A file that is gone or replaced counts as done, so that it does not keep the journal from
  // being finished for the others.
  if (::stat(path.c_str(), &st) != 0 || st.st_dev != dev || st.st_ino != ino) return kBtrOk;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it has to be closed.
    sqlite3_close_v2(db);
    return kBtrIoError;
  }
  sqlite3_busy_timeout(db, btrLockWaitMs());
  int16_t status = kBtrOk;
  try {
    // The commit must be on disk before btrFinishJournal removes the journal. SQLite does not
    // change this setting inside a transaction, so it comes before BEGIN.
    btrExec(db, "PRAGMA synchronous=FULL");
    btrExec(db, "BEGIN IMMEDIATE");
    // The test counts only under the write lock. Had another process finished the journal while
    // this one waited, newer commits may be in the file, and the old images would overwrite them.
    if (::access(journal.c_str(), F_OK) != 0) {
      btrExec(db, "ROLLBACK");
      sqlite3_close_v2(db);
      return kBtrOk;
    }
    BtrFileLayout layout;
    int format;
    if (int16_t st = btrReadFileLayout(db, layout, format)) throw BtrFault{st};
    // Every old row first, so that entries that trade values never meet.
    // A key table without an index on pos finds the entry by the value the
    // record it replaces gives.
    for (const auto& rec : recs) {
      std::string fixed;
      {
        // The old fixed part is fetched before its row is deleted, since it yields the key value
        // by which entries are found. The inner scope ends the statement before the deletes run.
        BtrStmt old(db, "SELECT fixed FROM rec WHERE pos = ?1");
        if (old.bind(1, rec.pos).step()) fixed = old.bytes(0);
      }
      bool there = fixed.size() == layout.recordLength;
      for (size_t i = 0; i < keyTables.size(); ++i) {
        const BtrKey* key = layout.key(keyNumbers[i]);
        if (!key) throw BtrFault{kBtrIoError};
        std::string kb;
        if (btrPosIndexed(format, *key))
          BtrStmt(db, "DELETE FROM " + keyTables[i] + " WHERE pos = ?1").bind(1, rec.pos).run();
        else if (there && btrKeyFromRecord(*key, layout.acsMap(),
                                           reinterpret_cast<const uint8_t*>(fixed.data()), kb))
          BtrStmt(db, "DELETE FROM " + keyTables[i] + " WHERE kb = ?2 AND pos = ?1")
              .bind(1, rec.pos)
              .bind(2, kb)
              .run();
      }
      // Deleting and then inserting gives the same result however often it is repeated, so after a
      // crash in the second file the first can be applied again.
      BtrStmt(db, "DELETE FROM rec WHERE pos = ?1").bind(1, rec.pos).run();
    }
    auto must = [](int rc) {
      if (rc != SQLITE_OK) throw BtrFault{btrSqliteStatus(rc)};
    };
    for (const auto& rec : recs) {
      if (!rec.present) continue;
      BtrStmt ins(db, "INSERT INTO rec(pos, ver, fixed, tail) VALUES(?1, ?2, ?3, ?4)");
      ins.bind(1, rec.pos).bind(2, rec.ver).bind(3, rec.fixed);
      // Left unbound, the tail is stored as NULL.
      if (rec.hasTail) ins.bind(4, rec.tail);
      must(ins.run());
      for (size_t i = 0; i < keyTables.size(); ++i) {
        if (!rec.keys[i].first) continue;
        // Some key tables hold a copy of the record; its version, fixed part and tail must be the
        // same as in rec.
        bool carries = btrCarriesRecord(format, layout, *layout.key(keyNumbers[i]));
        BtrStmt k(db,
                  "INSERT INTO " + keyTables[i] +
                      (carries ? "(kb, seq, pos, ver, fixed, tail) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
                               : "(kb, seq, pos) VALUES(?1, ?2, ?3)"));
        // The journaled seq is put back instead of a new one, so duplicates keep their order.
        k.bind(1, rec.keys[i].second.first).bind(2, rec.keys[i].second.second).bind(3, rec.pos);
        if (carries) {
          k.bind(4, rec.ver).bind(5, rec.fixed);
          if (rec.hasTail) k.bind(6, rec.tail);
        }
        must(k.run());
      }
    }
    for (const auto& m : metas) {
      BtrStmt(db, "DELETE FROM meta WHERE k = ?1").bind(1, m.first).run();
      if (m.second.first)
        must(BtrStmt(db, "INSERT INTO meta(k, v) VALUES(?1, ?2)")
                 .bind(1, m.first)
                 .bind(2, m.second.second)
                 .run());
    }
    if (format == 1) {
      // max never lowers the counter: with 42 stored and 40 in the journal, 42 stays, and
      // positions already given out are not used again.
      BtrStmt seq(db, "UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = 'rec'");
      must(seq.bind(1, sequence).run());
      // The table has no row for rec until a first insert has made one, so an update that changed
      // nothing is followed by an insert.
      if (sqlite3_changes(db) == 0 && sequence > 0)
        must(BtrStmt(db, "INSERT INTO sqlite_sequence(name, seq) VALUES('rec', ?1)")
                 .bind(1, sequence)
                 .run());
    } else {
      must(BtrStmt(db, kBtrKeepTopSql).bind(1, sequence).run());
    }
    btrExec(db, "COMMIT");
  } catch (const BtrFault& f) {
    // The result is ignored so that the first fault's status is the one returned; the rollback
    // also fails harmlessly when BEGIN never succeeded.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    status = f.status;
  }
  sqlite3_close_v2(db);
  return status;
}

}  // namespace

void btrCrashPoint(const char* step) {
  static const char* at = getenv("KT_BTRV_CRASH_AT");
  // SIGKILL cannot be caught, so no destructor or cleanup runs and the files stay as a real crash
  // would leave them. The variable is read once per process.
  if (at && strcmp(at, step) == 0) raise(SIGKILL);
}

BtrJournalState btrJournalState(const std::string& journal) {
  std::string bytes;
  return load(journal, bytes);
}

int16_t btrFinishJournal(const std::string& journal) {
  std::string bytes;
  BtrJournalState state = load(journal, bytes);
  // A missing journal means there is nothing left to do: it was finished, or never written.
  if (state == BtrJournalState::kMissing) return kBtrOk;
  if (state != BtrJournalState::kWhole) return kBtrIoError;
  Reader r(bytes, kMagicSize, bytes.size() - 8);
  uint32_t files = r.u32();
  // The first failure returns with the journal still in place, so a later call can start again
  // from the first file.
  for (uint32_t i = 0; i < files; ++i)
    if (int16_t status = applyFile(r, journal)) return status;
  ::unlink(journal.c_str());
  syncDir(journal);
  return kBtrOk;
}

void BtrStore::appendAfterImages(std::string& out) {
  // A position or meta name may be noted more than once; sorting and removing repeats writes it
  // once, in its final state. This has to run before the transaction ends, while the noted lists
  // and its changes still stand.
  std::sort(notedPos_.begin(), notedPos_.end());
  notedPos_.erase(std::unique(notedPos_.begin(), notedPos_.end()), notedPos_.end());
  std::sort(notedMeta_.begin(), notedMeta_.end());
  notedMeta_.erase(std::unique(notedMeta_.begin(), notedMeta_.end()), notedMeta_.end());
  putBytes(out, path_);
  put64(out, static_cast<uint64_t>(inode_.first));
  put64(out, static_cast<uint64_t>(inode_.second));
  put64(out, static_cast<uint64_t>(highestPosition()));
  put32(out, static_cast<uint32_t>(layout_.keys.size()));
  for (const auto& k : layout_.keys) put32(out, static_cast<uint32_t>(k.number));
  put32(out, static_cast<uint32_t>(notedPos_.size()));
  for (int64_t pos : notedPos_) {
    put64(out, static_cast<uint64_t>(pos));
    BtrStmt& s = step(kStepAt);
    BtrReset reset(s);
    if (!s.bind(1, pos).step()) {
      out += '\0';
      continue;
    }
    out += '\1';
    put64(out, static_cast<uint64_t>(s.integer(1)));
    putBytes(out, s.blob(2), s.size(2));
    std::string tail = s.bytes(3);  // an empty tail is kept as NULL
    out += tail.empty() ? '\0' : '\1';
    putBytes(out, tail);
    for (const auto& k : layout_.keys) {
      std::string kb;
      int64_t seq;
      if (!entryOf(k, pos, s.blob(2), kb, seq)) {
        out += '\0';
        continue;
      }
      out += '\1';
      putBytes(out, kb);
      put64(out, static_cast<uint64_t>(seq));
    }
  }
  put32(out, static_cast<uint32_t>(notedMeta_.size()));
  for (const auto& m : notedMeta_) {
    putBytes(out, m);
    BtrStmt s(db_, "SELECT v FROM meta WHERE k = ?1");
    s.bindText(1, m.c_str());
    bool there = s.step();
    out += there ? '\1' : '\0';
    // A value is written even for an absent name, as an empty one, because applyFile reads it
    // whatever the flag says.
    putBytes(out, there ? s.bytes(0) : std::string());
  }
}

// Commits several stores as one; the list must not be empty. Until the journal is whole on disk a
// failure rolls back the lot; from then on the transaction can only go forward, by the stores' own
// commits or by replaying the journal.
int16_t btrCommitAll(const std::vector<std::shared_ptr<BtrStore>>& stores) {
  auto abortAll = [&](int16_t status) {
    for (const auto& s : stores) s->endTransaction(false);
    return status;
  };
  std::string journal = journalName(stores.front()->path());
  std::string bytes(kMagic, kMagicSize);
  try {
    put32(bytes, static_cast<uint32_t>(stores.size()));
    for (const auto& s : stores) s->appendAfterImages(bytes);
  } catch (const BtrFault& f) {
    return abortAll(f.status);
  }
  put64(bytes, checksum(bytes.data(), bytes.size()));
  // The marks go in before the journal exists, so a whole journal is named by each sidecar. A mark
  // left by an abort or by success names a missing journal, which btrFinishJournal answers with 0.
  for (const auto& s : stores)
    if (!s->locks().setMark(journal)) return abortAll(kBtrIoError);
  btrCrashPoint("marked");
  struct stat st;
  mode_t mode = ::stat(stores.front()->path().c_str(), &st) == 0 ? st.st_mode & 0666 : 0600;
  if (int16_t status = writeJournal(journal, bytes, mode)) return abortAll(status);
  btrCrashPoint("journaled");
  int16_t failed = kBtrOk;
  for (const auto& s : stores) {
    // A failure does not stop the loop, since the remaining stores must commit anyway. The status
    // kept only tells that a replay is needed; the replay's own answer is returned.
    if (int16_t status = s->endTransaction(true)) failed = status;
    btrCrashPoint("committed");
  }
  btrCrashPoint("done");
  // A file that could not commit takes the transaction from the journal.
  if (failed) return btrFinishJournal(journal);
  ::unlink(journal.c_str());
  syncDir(journal);
  return kBtrOk;
}
