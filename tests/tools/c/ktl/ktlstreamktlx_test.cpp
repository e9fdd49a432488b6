// TStream's Copy from an object that only the "ktlx" bridge turns into a
// COM IStream: in process, over the test KTCOM runtime, with a host that
// answers message 84 with a bridge over a stream of bytes of the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "com/comstream.h"
#include "ktcomtest.h"
#include "ktl/ktcom/ktcomrcw.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlstream.h"
#include "ktlbitest.h"

namespace {

// The source: its bytes from pos on; a read after failAfter bytes fails,
// and with overClaim a read reports more bytes than were ktlxAsked for.
class BytesStream : public ComStream {
 public:
  // The source is a file-level object, so AddRef and Release only move a counter; Release must not
  // delete it, and a test may read refs after the last reference is gone.
  HRESULT QueryInterface(const ComGuid&, void**) override { return E_NOINTERFACE; }
  uint32_t AddRef() override { return uint32_t(++refs); }
  uint32_t Release() override { return uint32_t(--refs); }
  HRESULT Read(void* buffer, uint32_t n, uint32_t* got) override {
    // The limit is checked before a read, not within one. With failAfter at 2048, a read starting
    // at 1024 may still run past the limit, and the next one fails.
    if (pos >= failAfter) return E_FAIL;
    if (overClaim) {
      *got = n + 1;
      return S_OK;
    }
    // pos grows by at most what is left, so this subtraction cannot wrap below zero.
    const size_t k = std::min<size_t>(n, bytes.size() - pos);
    std::memcpy(buffer, bytes.data() + pos, k);
    pos += k;
    *got = uint32_t(k);
    return k < n ? 1 : S_OK;  // S_FALSE at the end
  }
  HRESULT Write(const void*, uint32_t, uint32_t*) override { return E_NOTIMPL; }
  HRESULT Seek(ComLarge, uint32_t, ComLarge*) override { return E_NOTIMPL; }
  HRESULT SetSize(ComLarge) override { return E_NOTIMPL; }
  HRESULT CopyTo(ComStream*, ComLarge, ComLarge*, ComLarge*) override { return E_NOTIMPL; }
  HRESULT Commit(uint32_t) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ComLarge, ComLarge, uint32_t) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ComLarge, ComLarge, uint32_t) override { return E_NOTIMPL; }
  HRESULT Stat(void*, uint32_t) override { return E_NOTIMPL; }
  HRESULT Clone(ComStream**) override { return E_NOTIMPL; }

  std::string bytes;
  size_t pos = 0;
  size_t failAfter = SIZE_MAX;
  bool overClaim = false;
  int refs = 0;
};
BytesStream ktlxSource;
int ktlxAsked = 0;

// The call is counted before the interface check, so ktlxAsked also records refused requests. On
// success the caller receives one reference and has to release it.
int32_t ktlxComInterface(void*, const ComGuid* iid, void** out) {
  ++ktlxAsked;
  if (!(*iid == IID_IStream)) return E_NOINTERFACE;
  ktlxSource.AddRef();
  *out = static_cast<ComStream*>(&ktlxSource);
  return 0;
}
const KtlxProvider ktlxBridge = {ktlxComInterface};

class KtlxCopy : public ktltest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    ktcomTestReset();
    // Assigning a fresh object also clears the position, the failure switches and the reference
    // count left by an earlier test.
    ktlxSource = BytesStream{};
    ktlxAsked = 0;
    // The earlier handler is copied before it is replaced; the lambda forwards unknown messages to
    // that copy instead of calling itself.
    auto inner = host.onMessage;
    host.onMessage = [inner, this](int code, void* data) {
      if (code == kMsgKtcomEnvironment) {
        static_cast<KtlKtcomEnvReq*>(data)->environment = ktcomTestEnv();
        return 1;
      }
      // withBridge is read when the message arrives, so a test can clear it after SetUp has run.
      if (code == kMsgFindProvider && withBridge) {
        auto* q = static_cast<KtlProviderQuery*>(data);
        if (std::strcmp(q->name, "ktlx") != 0) return 0;
        q->result = const_cast<KtlxProvider*>(&ktlxBridge);
        return 1;
      }
      return inner ? inner(code, data) : 0;
    };
    ktcomRcwModule(st);
  }
  void TearDown() override {
    // Checked before the base teardown, so a stream let go only during that teardown would still
    // count as held.
    EXPECT_EQ(ktlxSource.refs, 0) << "every stream the bridge gave is released";
    BuiltinTest::TearDown();
  }
  bool withBridge = true;
};

// Src has one plain field and no stream methods, so bytes can reach t only through the bridge.
const char kCopy[] =
    "CLASS Src\n  VAR a;\nEND;\nVAR s = Src(), t = TStream();\n"
    "VAR ok = t.Copy(s); PrintLn(ok, \" \", t.GetSize());\n";

TEST_F(KtlxCopy, TheBridgesStreamIsReadToItsEnd) {
  // 5000 bytes plus the 3 of "end" make 5003; reading back the last three shows that the tail
  // arrived in place.
  ktlxSource.bytes = std::string(5000, 'x') + "end";
  EXPECT_EQ(
      run(std::string(kCopy) + "t.SetPos(-3, 2); VAR v; t.Read(v, V_STRING, 3); PrintLn(v);\n"),
      "True 5003\r\nend\r\n");
  EXPECT_EQ(ktlxAsked, 1);
}

TEST_F(KtlxCopy, ACountLimitsTheBytes) {
  ktlxSource.bytes = "abcdef";
  EXPECT_EQ(run("CLASS Src\n  VAR a;\nEND;\nVAR t = TStream();\n"
                "VAR ok = t.Copy(Src(), 4); PrintLn(ok, \" \", t.GetSize());\n"),
            "True 4\r\n");
  // The source stands at 4, so nothing beyond the count was even read.
  EXPECT_EQ(ktlxSource.pos, 4u);
}

TEST_F(KtlxCopy, AFailingOrOverclaimingReadFails) {
  ktlxSource.bytes = std::string(3000, 'y');
  ktlxSource.failAfter = 2048;
  // The copy reports failure but keeps the 2048 bytes read before it.
  EXPECT_EQ(run(kCopy), "False 2048\r\n");
  ktlxSource = BytesStream{};
  ktlxSource.bytes = "abc";
  ktlxSource.overClaim = true;
  // The read claims n + 1 bytes and stores none, so the target must stay empty.
  EXPECT_EQ(run(kCopy), "False 0\r\n");
}

TEST_F(KtlxCopy, WithoutTheBridgeNothingIsCopied) {
  withBridge = false;
  ktlxSource.bytes = "abc";
  // An object without a stream is no failure: Copy answers True and t stays empty.
  EXPECT_EQ(run(kCopy), "True 0\r\n");
  EXPECT_EQ(ktlxAsked, 0);
}

}  // namespace
