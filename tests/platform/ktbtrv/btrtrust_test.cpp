// Files a careless or hostile neighbour can spoil: a create over an open
// file, sidecars of the wrong kind or mode, a second user, damaged schemas
// and read-only places.  The sqlite3 shell tells what each file holds.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "btrtest.h"

namespace {

using namespace btrtest;
namespace fs = std::filesystem;

const uint16_t X = 0x100;

std::string intLayout() { return layout(8, 1, {{1, 4, X | 0x2, 1}}); }
// Four bytes of key and four of text fill the 8-byte record of intLayout, whose key is bytes 1 to
// 4.
std::string rec(int32_t k) { return le32(uint32_t(k)) + "data"; }

// A file of records 1 and 2, created and filled by this process.
std::string filledFile(const kttest::TempDir& dir, const std::string& name = "t.btr") {
  std::string path = dir.file(name);
  EXPECT_EQ(create(path, intLayout()), 0);
  // f closes when the function returns, so the caller gets a path this helper no longer holds
  // open.
  File f;
  EXPECT_EQ(f.open(path), 0);
  EXPECT_EQ(f.insert(rec(1)), 0);
  EXPECT_EQ(f.insert(rec(2)), 0);
  return path;
}

TEST(CreateOverOpen, AnswersEightyFiveAndTheHoldersWritesStay) {
  kttest::ScopedEnv wait("KT_BTRV_LOCK_WAIT", "20");
  // Each case supplies only the way to create, so the same call can be tried while the file is
  // held and again after it is released.
  struct Case {
    const char* what;
    std::function<int16_t(const std::string&)> create;
  } cases[] = {
      {"the same client", [](const std::string& p) { return create(p, intLayout(), 0); }},
      {"a second process",
       [](const std::string& p) {
         // stoi takes the first number of the peer's output, the create's status, and ignores what
         // follows it.
         std::string out = peer(p, {"-", "create:0:" + hex(intLayout())});
         return int16_t(std::stoi(out));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kttest::TempDir dir;
    std::string path = filledFile(dir);
    File a{clientId(1)};
    ASSERT_EQ(a.open(path), 0);
    EXPECT_EQ(c.create(path), 85);
    EXPECT_EQ(a.insert(rec(3)), 0);
    // Records 1 and 2 from filledFile plus the holder's 3: a create that had replaced the file
    // would have lost the first two.
    EXPECT_EQ(shell(path, "select count(*) from rec"), "3\n");
    File fresh;
    ASSERT_EQ(fresh.open(path), 0);
    EXPECT_EQ(fresh.get(5, 0, le32(3)), 0) << "a new open sees the holder's insert";
    // Both handles must be closed before the last create, which is expected to succeed only when
    // the file is free.
    ASSERT_EQ(fresh.close(), 0);
    ASSERT_EQ(a.close(), 0);
    EXPECT_EQ(c.create(path), 0) << "once nobody holds it";
    // The create now goes through and replaces the file, so the three records are gone.
    EXPECT_EQ(shell(path, "select count(*) from rec"), "0\n");
  }
}

TEST(Sidecar, OfTheWrongKindIsRefusedAndNothingIsMadeOrChanged) {
  struct Case {
    const char* what;
    std::function<void(const std::string& sidecar, const std::string& elsewhere)> make;
  } cases[] = {
      {"a directory", [](const std::string& s, const std::string&) { fs::create_directory(s); }},
      {"a dangling link",
       [](const std::string& s, const std::string& e) { fs::create_symlink(e, s); }},
      {"a link to a file",
       [](const std::string& s, const std::string& e) {
         kttest::writeFile(e, "");
         fs::create_symlink(e, s);
       }},
      {"a fifo", [](const std::string& s, const std::string&) { mkfifo(s.c_str(), 0666); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kttest::TempDir dir;
    std::string path = filledFile(dir), sidecar = path + "-lock", elsewhere = dir.file("else");
    // Clears the name for the wrong kind of entry, since creating a directory, link or fifo fails
    // where a sidecar is already present.
    fs::remove(sidecar);
    c.make(sidecar, elsewhere);
    // True only for the link to a file. In the other cases elsewhere must still be absent after
    // the calls, and here it must still be empty.
    bool existed = fs::exists(elsewhere);
    File f;
    EXPECT_EQ(f.open(path), 94);
    EXPECT_EQ(f.open(path, -2), 94) << "a writable file is never read without shared locks";
    // Create has to refuse as open does; the count of 2 below shows that it did not replace the
    // file first.
    EXPECT_EQ(create(path, intLayout()), 94);
    EXPECT_EQ(fs::exists(elsewhere), existed) << "nothing was made where the link points";
    if (existed) {
      EXPECT_EQ(fs::file_size(elsewhere), 0u);
    }
    EXPECT_EQ(shell(path, "select count(*) from rec"), "2\n");
  }
}

TEST(Sidecar, TakesTheFilesPermissionBitsWhateverTheUmask) {
  kttest::TempDir dir;
  std::string path = filledFile(dir);
  // Without the old sidecar, the open below has to make a new one, and its mode is what this test
  // looks at.
  fs::remove(path + "-lock");
  ASSERT_EQ(chmod(path.c_str(), 0660), 0);
  // Under this umask a file simply created with 0660 would end up 0600, so the bits must be set in
  // some other way to match.
  mode_t old = umask(077);
  File f;
  // An EXPECT, not an ASSERT: a fatal failure would return before the umask is restored and leave
  // it changed for later tests in this process.
  EXPECT_EQ(f.open(path), 0);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat((path + "-lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

// Another user (65534) on a directory both may write, beside this one.
class SecondUser : public ::testing::Test {
 public:
  // A skip in SetUp keeps the test body from running. Mode 0777 lets user 65534 create files in
  // the directory.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a second user needs root";
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  }
  kttest::ScopedEnv wait{"KT_BTRV_LOCK_WAIT", "20"};
  kttest::TempDir dir;
};

TEST_F(SecondUser, CannotLockOrOverwriteARecordTheFirstHolds) {
  std::string path = filledFile(dir);
  // The first user's open must make the sidecar anew after the chmod, so that it takes the 0666
  // bits and the second user can write it too.
  fs::remove(path + "-lock");
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  File a;
  ASSERT_EQ(a.open(path), 0);
  // 205 is get equal, 5, with 200 added for a lock, as 223 below is 23 with a lock. It holds
  // record 2 while the peer runs.
  ASSERT_EQ(a.get(205, 0, le32(2)), 0);
  // Get direct at 2, locked, update; get direct at 1, update.
  EXPECT_EQ(peer(path, {"23:0:4096:2", "223:0:4096:2", "3:0:8", "23:0:4096:1", "3:0:8"}, true),
            "0 0 84 84 0 0\n");
  // An update raises ver from 1 to 2, so "2,1" means record 1 changed once and record 2 not at
  // all.
  EXPECT_EQ(shell(path, "select group_concat(ver) from rec"), "2,1\n")
      << "the other user wrote record 1 only";
}

TEST_F(SecondUser, AnUnwritableSidecarBesideAWritableFileIsRefused) {
  std::string path = filledFile(dir);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  // filledFile left a sidecar owned by root, and 0644 lets the other user read it but not write
  // it.
  ASSERT_EQ(chmod((path + "-lock").c_str(), 0644), 0);
  // The open is refused with 94, so the insert that follows finds no open file and answers 3.
  EXPECT_EQ(peer(path, {"2:0:8"}, true), "94 3\n");
  EXPECT_EQ(shell(path, "select count(*) from rec"), "2\n");
}

TEST_F(SecondUser, ReadsAFileInAReadOnlyFolderAndIsToldWritesAreRefused) {
  // A folder and a file the other user may read but not write, with and
  // without a sidecar: the WAL's index cannot be made there.
  for (bool sidecar : {true, false}) {
    SCOPED_TRACE(sidecar ? "with a sidecar" : "without a sidecar");
    std::string sub = dir.file(sidecar ? "with" : "without");
    fs::create_directory(sub);
    std::string path = sub + "/t.btr";
    ASSERT_EQ(create(path, intLayout()), 0);
    {
      // The block closes f before the modes change and before the check that no -wal file is left.
      File f;
      ASSERT_EQ(f.open(path), 0);
      ASSERT_EQ(f.insert(rec(1)), 0);
    }
    if (!sidecar) fs::remove(path + "-lock");
    // Others may enter and list the folder but create nothing in it, so the peer cannot add a
    // missing sidecar.
    ASSERT_EQ(chmod(sub.c_str(), 0755), 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_FALSE(fs::exists(path + "-wal"));
    // Open, get first, insert, locking read, update.
    EXPECT_EQ(peer(path, {"12:0:4096", "2:0:8", "205:0:4096", "3:0:8"}, true), "0 0 46 46 46\n");
    EXPECT_EQ(shell(path, "select count(*) from rec"), "1\n");
  }
}

TEST(Schema, AFileThatIsNotExactlyOursIsRefused) {
  struct Case {
    const char* what;
    const char* sql;
  } cases[] = {
      {"a key table without its primary key",
       "drop table k0; create table k0(kb blob, seq integer, pos integer);"},
      {"a trigger on the records",
       "create trigger t after insert on rec begin delete from meta where k = 'x'; end;"},
      {"a view", "create view v as select * from rec;"},
      {"another table", "create table extra(x);"},
      {"a position index on a key without duplicates", "create index k0pos on k0(pos);"},
      {"positions numbered by AUTOINCREMENT",
       "create table r2(pos integer primary key autoincrement, ver integer not null, fixed blob not"
       " null, tail blob); insert into r2 select * from rec; drop table rec;"
       " alter table r2 rename to rec;"},
      {"another index", "create index r on rec(ver);"},
      {"a column added to the records", "alter table rec add column extra;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kttest::TempDir dir;
    std::string path = filledFile(dir);
    // The file is closed by now, so the shell alters it from outside. None of the statements
    // changes how many records there are, which is why the count below is 2 in every case.
    shell(path, c.sql);
    File f;
    EXPECT_EQ(f.open(path), 30);
    // Mode -2 gets the same answer, so asking for another open mode is no way past the schema
    // check.
    EXPECT_EQ(f.open(path, -2), 30);
    EXPECT_EQ(shell(path, "select count(*) from rec"), "2\n");
  }
}

}  // namespace
