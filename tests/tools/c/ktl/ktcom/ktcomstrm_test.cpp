// The KTCOM streams over the test runtime: the four IKtStream classes,
// their interfaces and answers, the sharing lock across descriptors and
// processes, and the COM IStream adapter of the buffered file stream.
#include "ktl/ktcom/ktcomstrm.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "ktcomtest.h"
#include "ktl/ktcom/ktcomobj.h"
#include "kttest.h"

namespace {

using Factory = int32_t (*)(KtComEnv*, const char*, IKtObj*, intptr_t, IKtObj**);

// A stream of the factory with its IKtStream, both released at the end.
struct Made {
  // The reference handed out by the factory; the stream below is a second reference to the same
  // object, so both have to go before it can end.
  TKtObjPtr object;
  TKtObjPtr stream;
};
// Checks with EXPECT because ASSERT cannot be used in a function that returns a value; the first
// failing line of a test may therefore be here.
Made make(Factory f) {
  Made m;
  EXPECT_EQ(f(ktcomTestEnv(), nullptr, nullptr, 0, m.object.out()), 0);
  EXPECT_TRUE(ktGetInterface(m.object.get(), kIidStream, m.stream.out()));
  return m;
}

// The newest error is the last of the list, given as "code:level:text"; an empty list gives an
// empty string.
std::string lastError() {
  const std::vector<std::string> e = ktcomTestErrors();
  return e.empty() ? "" : e.back();
}
std::string cp1251(const std::string& utf8) { return kttest::iconvFromUtf8("CP1251", utf8); }

class KtcomStream : public ::testing::Test {
 protected:
  // Counters and error list belong to the whole process, so each test starts by clearing them.
  void SetUp() override { ktcomTestReset(); }
  // Runs after the test body has destroyed its locals, so lock use during their release is counted
  // as well.
  void TearDown() override { EXPECT_EQ(ktcomTestStats().lockEnters, ktcomTestStats().lockLeaves); }
  kttest::TempDir dir;
};

TEST_F(KtcomStream, EachClassAnswersItsNameAndInterfaces) {
  const struct {
    Factory factory;
    const char* name;
  } rows[] = {{strmCreateFile, "TFileStream"},
              {strmCreateRaw, "TFileStreamRaw"},
              {strmCreateMem, "TSimpleMemStrm"}};
  // The reset in SetUp keeps this count, so the end is compared with the start and not with 0.
  const int alive = ktcomTestStats().liveObjects;
  for (const auto& r : rows) {
    Made m = make(r.factory);
    EXPECT_STREQ(ktClassName(m.object.get()), r.name);
    EXPECT_EQ(ktEnv(m.object.get()), ktcomTestEnv());
    for (KtIid id :
         {kIidObj, kIidMarshalObj, kIidStub, kIidStubMt, kIidDispObj, kIidStream, kIidLifeTime}) {
      // Declared inside the loop so that each interface reference is released before the next one
      // is asked for.
      TKtObjPtr part;
      EXPECT_TRUE(ktGetInterface(m.object.get(), id, part.out())) << r.name << " " << id;
    }
    TKtObjPtr none;
    EXPECT_FALSE(ktGetInterface(m.object.get(), kIidMetaInfo, none.out()));
    EXPECT_EQ(none.get(), nullptr);
    // The stub slots: not remote, itself, the application as owner, the tag.
    EXPECT_EQ(ktCall<uint8_t>(m.object.get(), 5), 0);
    EXPECT_EQ(ktCall<IKtObj*>(m.object.get(), 6), m.object.get());
    EXPECT_EQ(ktCall<IKtComApp*>(m.object.get(), 7), ktEnvApp(ktcomTestEnv()));
    EXPECT_STREQ(ktCall<const char*>(m.object.get(), 10), "$STRM");
    // The dispatch part answers 3 to every call.
    TKtObjPtr disp;
    ASSERT_TRUE(ktGetInterface(m.object.get(), kIidDispObj, disp.out()));
    int32_t id = 0;
    EXPECT_EQ(ktInvoke(disp.get(), 1, kKtInvokeMethod, nullptr, 0), kKtNotSupported);
    EXPECT_EQ(ktIdOfName(disp.get(), "x", &id), kKtNotSupported);
  }
  // Counted through the environment; none is left.
  EXPECT_GT(ktcomTestStats().increments, 0);
  EXPECT_EQ(ktcomTestStats().liveObjects, alive);
}

TEST_F(KtcomStream, MemoryStreamGrowsSeeksAndRefusesANewSize) {
  Made m = make(strmCreateMem);
  IKtStream* s = m.stream.get();
  std::string bytes(1300, 'x');
  // Seven is odd, so the pattern repeats only after 256 bytes and a read from a slightly wrong
  // offset shows: byte 1000 is 7000 mod 256, that is 88.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  int32_t n = -1, pos = -1, size = -1;
  EXPECT_EQ(ktStrmWrite(s, bytes.data(), int32_t(bytes.size()), &n), 0);
  EXPECT_EQ(n, 1300);
  EXPECT_EQ(ktStrmSize(s, &size), 0);
  EXPECT_EQ(size, 1300);
  // Origin 2 with offset 0 is the end; 1 moves from the position.
  EXPECT_EQ(ktStrmSeek(s, 0, 2), 0);
  EXPECT_EQ(ktStrmTell(s, &pos), 0);
  EXPECT_EQ(pos, 1300);
  // From 1300 back by 300 gives 1000, so the read of 400 below finds 300 bytes and still answers
  // 0.
  EXPECT_EQ(ktStrmSeek(s, -300, 1), 0);
  EXPECT_EQ(ktStrmTell(s, &pos), 0);
  EXPECT_EQ(pos, 1000);
  std::string back(400, '\0');
  EXPECT_EQ(ktStrmRead(s, back.data(), 400, &n), 0);
  EXPECT_EQ(n, 300);
  EXPECT_EQ(back.substr(0, 300), bytes.substr(1000));
  // A write inside the data overwrites it.
  EXPECT_EQ(ktStrmSeek(s, 510, 0), 0);
  EXPECT_EQ(ktStrmWrite(s, "abcd", 4, &n), 0);
  EXPECT_EQ(ktStrmSeek(s, 509, 0), 0);
  EXPECT_EQ(ktStrmRead(s, back.data(), 6, &n), 0);
  // Reads 509 to 514: the four new bytes between one old byte on each side, which shows that the
  // write touched nothing else.
  EXPECT_EQ(back.substr(0, 6), bytes.substr(509, 1) + "abcd" + bytes.substr(514, 1));
  // The refusal must also leave the data alone; the size is read again at the end and is still
  // 1300.
  EXPECT_EQ(ktStrmSetSize(s, 10), kKtRefused);
  EXPECT_EQ(ktStrmFlush(s), 0);
  void* com = nullptr;
  EXPECT_EQ(ktStrmComStream(s, &com), kKtNotSupported);
  EXPECT_EQ(ktStrmSize(s, &size), 0);
  EXPECT_EQ(size, 1300);
}

TEST_F(KtcomStream, FileStreamsReadShortAtTheEndAndSeekPastIt) {
  for (Factory f : {strmCreateFile, strmCreateRaw}) {
    const std::string path = dir.file("four.bin");
    // Written anew for each class, since the first pass leaves the file changed to six bytes.
    kttest::writeFile(path, "wxyz");
    Made m = make(f);
    // The open function has to match the class that the factory made; the two are not
    // interchangeable.
    const auto open = f == strmCreateFile ? strmOpenFile : strmOpenRaw;
    ASSERT_EQ(open(m.object.get(), path.c_str(), 1), 0);
    IKtStream* s = m.stream.get();
    char buf[10];
    int32_t n = -1, pos = -1;
    EXPECT_EQ(ktStrmRead(s, buf, 10, &n), 0);
    EXPECT_EQ(n, 4);
    // At the end of the file a read succeeds with a count of 0; the end is not reported as an
    // error.
    EXPECT_EQ(ktStrmRead(s, buf, 10, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ktStrmSeek(s, 100, 0), 0);
    EXPECT_EQ(ktStrmTell(s, &pos), 0);
    EXPECT_EQ(pos, 100);
    // A write after reading goes where the position is; size sees it.
    EXPECT_EQ(ktStrmSeek(s, 2, 0), 0);
    EXPECT_EQ(ktStrmRead(s, buf, 1, &n), 0);
    // The read of one byte at 2 leaves the position at 3, so "Q" replaces "z" and the size stays
    // 4, even if the buffered class has read further ahead.
    EXPECT_EQ(ktStrmWrite(s, "Q", 1, &n), 0);
    int32_t size = -1;
    EXPECT_EQ(ktStrmSize(s, &size), 0);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(ktStrmSetSize(s, 6), 0);
    // The stream is still open when the file is read back, so buffered bytes have to be flushed
    // first.
    EXPECT_EQ(ktStrmFlush(s), 0);
    // The length 6 is given because the literal holds two zero bytes, those added by growing from
    // 4 to 6.
    EXPECT_EQ(kttest::readFile(path), std::string("wxyQ\0\0", 6)) << ktClassName(m.object.get());
  }
}

TEST_F(KtcomStream, OpeningModesCreateTruncateAppendAndReportAMissingFile) {
  const struct {
    int32_t mode;
    const char* before;  // null: no file
    int32_t code;
    // Null where the open fails, since those rows leave the loop before the file is read.
    const char* after;
  } rows[] = {
      {0, nullptr, 1, nullptr}, {1, nullptr, 1, nullptr}, {2, nullptr, 0, ""},
      {2, "old", 0, "new"},     {3, "old", 0, ""},        {3, nullptr, 0, ""},
      {4, "old", 0, "oldnew"},  {7, nullptr, 1, nullptr},
  };
  for (Factory f : {strmCreateFile, strmCreateRaw}) {
    const auto open = f == strmCreateFile ? strmOpenFile : strmOpenRaw;
    for (const auto& r : rows) {
      const std::string path = dir.file("m.bin");
      ::unlink(path.c_str());
      if (r.before) kttest::writeFile(path, r.before);
      // Clears the errors of the previous row, so that the size check below counts one error for
      // this open alone.
      ktcomTestReset();
      Made m = make(f);
      EXPECT_EQ(open(m.object.get(), path.c_str(), r.mode), r.code) << r.mode;
      if (r.code != 0) {
        EXPECT_EQ(lastError(), "2:10:" + cp1251("Ошибка открытия файла " + path +
                                                ": No such file or directory"));
        EXPECT_EQ(ktcomTestErrors().size(), 1u);
        continue;
      }
      // Modes 2-4 write; what was there stays, goes or is appended to.
      if (r.mode == 2 && r.before) {
        int32_t n = 0;
        EXPECT_EQ(ktStrmWrite(m.stream.get(), "new", 3, &n), 0);
      }
      if (r.mode == 4) {
        int32_t n = 0;
        // Moves to the start before writing: "oldnew" then shows that mode 4 appends wherever the
        // position is.
        ktStrmSeek(m.stream.get(), 0, 0);
        EXPECT_EQ(ktStrmWrite(m.stream.get(), "new", 3, &n), 0);
      }
      // Drops both references, which ends the stream and brings its written bytes into the file
      // before it is read.
      m = Made{};
      EXPECT_EQ(kttest::readFile(path), r.after) << r.mode;
    }
  }
}

TEST_F(KtcomStream, WritingModesDenyOtherWritersInThisAndAnotherProcess) {
  const std::string path = dir.file("locked.bin");
  kttest::writeFile(path, "data");
  Made held = make(strmCreateRaw);
  ASSERT_EQ(strmOpenRaw(held.object.get(), path.c_str(), 1), 0);
  // Another descriptor of this process: each mode that writes is refused,
  // reading without denial is not.
  for (int32_t mode : {0, 1, 2, 3, 4}) {
    // The holder is of the raw class and this one of the buffered class, so the denial is shown to
    // work between the two.
    Made second = make(strmCreateFile);
    EXPECT_EQ(strmOpenFile(second.object.get(), path.c_str(), mode), mode == 0 ? 0 : 1) << mode;
  }
  // Truncating mode refused: the holder's bytes stay.
  EXPECT_EQ(kttest::readFile(path), "data");
  // The child opens the file itself and hands the open code to the parent as its exit status. It
  // leaves by _exit so that neither gtest nor destructors copied by the fork run twice.
  const pid_t child = ::fork();
  if (child == 0) {
    IKtObj* o = nullptr;
    strmCreateRaw(ktcomTestEnv(), nullptr, nullptr, 0, &o);
    ::_exit(strmOpenRaw(o, path.c_str(), 1));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // Once the holder ends another writer opens.
  held = Made{};
  Made after = make(strmCreateRaw);
  EXPECT_EQ(strmOpenRaw(after.object.get(), path.c_str(), 1), 0);
}

TEST_F(KtcomStream, ABufferedFileStreamServesACOMStream) {
  const std::string path = dir.file("com.bin");
  Made m = make(strmCreateFile);
  ASSERT_EQ(strmOpenFile(m.object.get(), path.c_str(), 3), 0);
  // A null place for the result is answered with 1 before a working call is tried.
  EXPECT_EQ(ktStrmComStream(m.stream.get(), nullptr), 1);
  void* got = nullptr;
  ASSERT_EQ(ktStrmComStream(m.stream.get(), &got), 0);
  auto* com = static_cast<ComStream*>(got);
  ASSERT_NE(com, nullptr);
  void* q = nullptr;
  EXPECT_EQ(com->QueryInterface(IID_IUnknown, &q), S_OK);
  EXPECT_EQ(q, com);
  // Gives back the reference that QueryInterface added, not the one got from ktStrmComStream.
  com->Release();
  const ComGuid other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(com->QueryInterface(other, &q), E_NOINTERFACE);
  EXPECT_EQ(q, nullptr);
  uint32_t n = 0;
  EXPECT_EQ(com->Write("hello", 5, &n), S_OK);
  EXPECT_EQ(n, 5u);
  ComLarge pos{99, 0};
  // The second number is the high half: an offset beyond 32 bits is refused, and the 99 put into
  // pos beforehand shows that a failed seek does not write it.
  EXPECT_EQ(com->Seek(ComLarge{1, 1}, 0, &pos), E_INVALIDARG);
  EXPECT_EQ(pos.low, 99u);
  EXPECT_EQ(com->Seek(ComLarge{1, 0}, 0, &pos), S_OK);
  EXPECT_EQ(pos.low, 1u);
  EXPECT_EQ(pos.high, 0);
  char buf[8] = {};
  // Eight bytes are asked for and four are left after offset 1; the short read is still S_OK.
  EXPECT_EQ(com->Read(buf, 8, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "ello");
  EXPECT_EQ(com->SetSize(ComLarge{0, 1}), E_INVALIDARG);
  // Cuts "hello" to two bytes, which is the "he" found in the file at the end.
  EXPECT_EQ(com->SetSize(ComLarge{2, 0}), S_OK);
  EXPECT_EQ(com->Commit(0), S_OK);
  EXPECT_EQ(com->Revert(), E_NOTIMPL);
  EXPECT_EQ(com->Clone(nullptr), E_NOTIMPL);
  EXPECT_EQ(com->Stat(nullptr, 0), E_NOTIMPL);
  EXPECT_EQ(com->LockRegion({}, {}, 0), E_NOTIMPL);
  EXPECT_EQ(com->UnlockRegion({}, {}, 0), E_NOTIMPL);
  EXPECT_EQ(com->CopyTo(nullptr, {}, nullptr, nullptr), E_NOTIMPL);
  m = Made{};
  EXPECT_EQ(kttest::readFile(path), "he");
}

TEST_F(KtcomStream, AnAdapterOverAMemoryStreamFailsWhatTheStreamRefuses) {
  Made m = make(strmCreateMem);
  ComStream* com = nullptr;
  // Builds the adapter directly, because a memory stream answers kKtNotSupported when asked for a
  // COM stream itself.
  ASSERT_EQ(cstreamCreate(&com, m.stream.get()), S_OK);
  // The stream's kKtRefused reaches the COM caller as E_FAIL.
  EXPECT_EQ(com->SetSize(ComLarge{4, 0}), E_FAIL);
  EXPECT_EQ(com->Release(), 0u);
}

TEST_F(KtcomStream, AReadViewCopiesAndRefusesTheRest) {
  const char data[] = {1, 2, 3, 4, 5};
  TRdStrm view(data, 5);
  IKtStream* s = view.stream();
  // The view lives on the stack and its count stays at 1, so a release never frees it and it must
  // outlive its users.
  EXPECT_EQ(ktAddRef(s), 1);
  EXPECT_EQ(ktRelease(s), 1);
  // Starts as a valid pointer so that the null check shows that a refused interface clears it.
  IKtObj* out = s;
  EXPECT_FALSE(ktGetInterface(s, kIidStream, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(ktClassName(s), nullptr);
  EXPECT_EQ(ktEnv(s), nullptr);
  char buf[8] = {};
  int32_t n = -1, pos = -1, size = -1;
  EXPECT_EQ(ktStrmRead(s, buf, 3, &n), 0);
  EXPECT_EQ(n, 3);
  // Two of the five bytes are left, so although 8 are asked for nothing is written beyond buf[4].
  EXPECT_EQ(ktStrmRead(s, buf + 3, 8, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::memcmp(buf, data, 5), 0);
  EXPECT_EQ(ktStrmTell(s, &pos), 0);
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(ktStrmSize(s, &size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(ktStrmWrite(s, buf, 1, &n), kKtRefused);
  EXPECT_EQ(ktStrmSeek(s, 0, 0), kKtRefused);
  EXPECT_EQ(ktStrmSetSize(s, 1), kKtRefused);
  EXPECT_EQ(ktStrmFlush(s), 0);
  EXPECT_EQ(ktStrmComStream(s, nullptr), kKtNotSupported);
}

TEST_F(KtcomStream, EnvironmentErrorsReplaceTheListUnderTheLock) {
  // Adds to the list without taking the lock, so the single lock entry counted below comes from
  // ktcomEnvError.
  ktcomTestSetError(9, 1, "old");
  ktcomEnvError(ktcomTestEnv(), 5, 10, "n=%d %s", 7, "x");
  EXPECT_EQ(ktcomTestErrors(), std::vector<std::string>{"5:10:n=7 x"});
  EXPECT_EQ(ktcomTestStats().lockEnters, 1);
}

}  // namespace
