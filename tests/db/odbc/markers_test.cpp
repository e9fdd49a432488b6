// Wrapping national text parameter markers, on a real command whose
// parameters are bound through the module's own table.
#include <sqlext.h>

#include "command.h"
#include "gatefixture.h"
#include "slots.h"

using namespace gatetest;

namespace {

// Checks which parameter markers of a statement get wrapped in to_char(). SetUp builds an
// environment, connection and command through the module's tables; bind() then turns a string of
// letters into a parameter set, and wrap() passes that set and a text to the command. Nothing is
// executed, so the statements need not be valid SQL for the database.
class Markers : public ::testing::Test {
 protected:
  void SetUp() override {
    int32_t encoding = KTDENC_OEM;
    tagKTDPROPERTY envProps[] = {longProp(KTDPROP_ODBC_VERSION, nullptr, KTDMODE_DEFAULT),
                                 longProp(KTDPROP_CLIENT_ENCODING, &encoding)};
    ASSERT_EQ(odbcEnvTable.KTDEnv_Create(&env_, 2, envProps, &sink_), KTD_RC_SUCCESS);
    std::string cs = kttest::sqliteConnString(dir_);
    tagKTDPROPERTY prop = textProp(KTDPROP_CONNECT_STRING, cs.c_str());
    ASSERT_EQ(odbcConTable.KTDCon_Create(env_, &con_, 1, &prop), KTD_RC_SUCCESS);
    ASSERT_EQ(odbcCmdTable.KTDCmd_Create(con_, &cmd_, 0, nullptr), KTD_RC_SUCCESS);
  }
  // Freeing the environment also releases the connection and the command.
  void TearDown() override { odbcEnvTable.KTDEnv_Free(env_); }

  // Binds one text parameter per letter of kinds, "n" national input, "o" national
  // output, "w" national but 2000 bytes, "-" plain; returns the set.
  int32_t bind(const std::string& kinds) {
    std::vector<tagKTDBINDING> b;
    for (size_t i = 0; i < kinds.size(); ++i) {
      // The letters 'o' and 'w' carry the national flag too, so they show that direction and size
      // alone can keep a marker unwrapped.
      bool national = kinds[i] != '-';
      b.push_back({static_cast<uint32_t>(i + 1),
                   static_cast<uint8_t>(kinds[i] == 'o' ? KTDPARAM_OUTPUT : KTDPARAM_INPUT),
                   {},
                   KTDLPSTR | (national ? uint32_t{KTDBIND_NATIONAL} : 0u),
                   buffer_,
                   nullptr,
                   0,
                   kinds[i] == 'w' ? 2000 : 100,
                   nullptr,
                   0});
    }
    int32_t set = -1;
    EXPECT_EQ(odbcCmdTable.KTDCmd_Bind(cmd_, static_cast<int32_t>(b.size()), b.data(), &set), 3);
    return set;
  }
  std::string wrap(const std::string& kinds, const std::string& text) {
    // WrapNationalParams belongs to the class and not to the table, so the opaque handle is turned
    // back into the object.
    auto* cmd = reinterpret_cast<KTDCommandO*>(reinterpret_cast<KTDCmdBase*>(cmd_));
    return cmd->WrapNationalParams(bind(kinds), text);
  }

  kttest::TempDir dir_;
  // The environment is given this sink's address; TearDown frees it before the members are
  // destroyed.
  Sink sink_;
  KTDHEN__* env_ = nullptr;
  KTDHCN__* con_ = nullptr;
  KTDHCM__* cmd_ = nullptr;
  // All bindings share this buffer, which is larger than the widest declared size of 2000.
  char buffer_[2048] = {};
};

// A marker in a literal or comment uses up no parameter: in the second case the two parameters
// belong to the second and fifth question marks. The ":=" of an assignment is no marker, a single
// minus opens no comment, and markers beyond the bound set stay as they are.
TEST_F(Markers, WrapsNationalInputMarkersOutsideQuotesAndComments) {
  struct Case {
    const char* params;
    const char* text;
    const char* wrapped;
  } cases[] = {
      {"-n", "select * from t where a = ? and b = ?",
       "select * from t where a = ? and b = to_char(?)"},
      {"nn", "select '?', ? -- ?\n, /* ? */ ? from t",
       "select '?', to_char(?) -- ?\n, /* ? */ to_char(?) from t"},
      {"n", "x := :v", "x := to_char(:v)"},
      {"nn", "begin p(:a, :b); end;", "begin p(to_char(:a), to_char(:b)); end;"},
      {"on", "? = ?", "? = to_char(?)"},
      {"wn", "? , ?", "? , to_char(?)"},
      {"n", "? ? ?", "to_char(?) ? ?"},
      {"--", "? ?", "? ?"},
      {"-n", "a - ? - ?", "a - ? - to_char(?)"},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap(c.params, c.text), c.wrapped) << c.text;
}

}  // namespace
