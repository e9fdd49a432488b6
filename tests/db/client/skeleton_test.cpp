// The class skeleton: partner links and the encodings a child takes over.
#include "fakedriver.h"

namespace {

struct Linked : CBrother {
  Linked() = default;
};

// A second partner is refused while one is held, so the first link survives. b lives on the heap
// because it must die before a: its destructor also clears a's side of the pair.
TEST(CBrotherTest, LinksAreSetOnceAndCutOnDestruction) {
  Linked a;
  Linked other;
  EXPECT_FALSE(a.Forget());
  auto* b = new Linked;
  EXPECT_TRUE(a.Remember(b));
  EXPECT_TRUE(b->Remember(&a));
  EXPECT_FALSE(a.Remember(&other));
  EXPECT_EQ(a.getBrother(), b);
  delete b;
  EXPECT_EQ(a.getBrother(), nullptr);
}

TEST(CKtdBaseTest, ChildrenTakeTheOwnersEncodings) {
  CKtdEnvironment env;
  env.setClientEncoding(KTDENC_ANSI);
  CKtdConnection child(env, "ORCL", nullptr, nullptr, 0);
  EXPECT_EQ(child.getClientEncoding(), KTDENC_ANSI);
  EXPECT_EQ(child.getServerEncoding(), KTDENC_OEM);
  CKtdConnection orphan;
  EXPECT_EQ(orphan.getClientEncoding(), KTDENC_OEM);
  // Attaching the environment later also hands over its encodings, replacing the OEM value the
  // orphan reported before.
  orphan.setEnvironment(&env);
  EXPECT_EQ(orphan.getClientEncoding(), KTDENC_ANSI);
}

}  // namespace
