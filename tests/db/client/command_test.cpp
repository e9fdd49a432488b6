// CKtdCommand against a fake command table that logs every call: creation
// properties, binding records, statement texts, rebinding and the
// parameter list rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ktdclient.h"
#include "ktderrorexpect.h"
#include "kttest.h"
#include "os/osmodule.h"

namespace {

// Runs a real environment, connection and command over the fake module. The fixture holds its own
// reference on the same library file, so the functions it calls there act on the log and settings
// that the commands under test use.
class CommandTest : public ::testing::Test {
 protected:
  // The members are built before SetUp runs, so the reset also drops anything their construction
  // logged. The load is asserted first because call() would otherwise jump through a null pointer.
  void SetUp() override {
    module_ = osModuleLoad(path());
    ASSERT_NE(module_, nullptr) << osModuleError();
    call<void (*)()>("ktdFakeCmdReset")();
    con_.setConString("fake");
  }
  // Closes from the command outwards and gives up the fixture's own module reference last. After a
  // failed load module_ is null, which osModuleFree accepts.
  void TearDown() override {
    cmd_.close();
    con_.close();
    env_.close();
    osModuleFree(module_);
  }
  // F must match the exported function's signature exactly, as nothing checks the cast; a misspelt
  // name yields null and crashes at the call.
  template <class F>
  F call(const char* name) {
    return reinterpret_cast<F>(osModuleSymbol(module_, name));
  }
  std::string log() { return call<const char* (*)()>("ktdFakeCmdLog")(); }
  // Static, because the initialiser of env_ needs it. The slash in the result makes osModuleLoad
  // open exactly this file, without a search.
  static std::string path() { return kttest::testBinDir() + "/libktdfakecmd.so"; }
  // The log lines that start with prefix.
  std::string lines(const std::string& prefix) { return kttest::linesStartingWith(log(), prefix); }

  void* module_ = nullptr;
  // The order of these three declarations matters: each is constructed from the one before it, and
  // they are destroyed in reverse.
  CKtdEnvironment env_{"fake", path().c_str()};
  CKtdConnection con_{env_, nullptr, nullptr, nullptr, 0};
  CKtdCommand cmd_{con_, "select 1"};
};

TEST_F(CommandTest, DefaultsAndSettings) {
  // A command without a connection can still be asked for its properties, while execute and cancel
  // both throw.
  CKtdCommand fresh;
  EXPECT_EQ(fresh.getState(), 0);
  EXPECT_EQ(fresh.getBlockSize(), 1);
  EXPECT_EQ(fresh.getParamArraySize(), 1u);
  EXPECT_FALSE(fresh.getNullConversion());
  EXPECT_EQ(fresh.getCursorType(), KTDCURSOR_FORWARD_ONLY);
  EXPECT_KTD_ERROR(fresh.execute(), "Invalid connection. ", srcCommand);
  EXPECT_KTD_ERROR(fresh.cancel(), "la-la-la", srcCommand);

  // A negative block size is stored as 0, not rejected.
  cmd_.setBlockSize(-5);
  EXPECT_EQ(cmd_.getBlockSize(), 0);
  cmd_.execute();
  EXPECT_EQ(lines("create"), "create 13=0 18=0 33=1\n");
  // Once executed, the command counts as open: the timeout is locked but the text may still
  // change. Closing unlocks the timeout again, and the second close checks that closing twice is
  // allowed.
  EXPECT_KTD_ERROR(cmd_.setTimeout(5), "Property is read-only while object is opened. ",
                   srcCommand);
  EXPECT_TRUE(cmd_.setCmdText("select 2"));
  auto error = ktdErrorOf([&] { cmd_.cancel(); });
  EXPECT_TRUE(error && error->IsSQL());
  cmd_.close();
  cmd_.close();
  EXPECT_TRUE(cmd_.setTimeout(5));
}

TEST_F(CommandTest, MixedEncodingsSendTheServerEncoding) {
  con_.setServerEncoding(KTDENC_ANSI);
  CKtdCommand cmd(con_, "select 1");
  cmd.execute();
  // Compared with the default record, property 18 goes from 0 to 2 and property 14 appears, both
  // caused by the ANSI server encoding set on the connection.
  EXPECT_EQ(lines("create"), "create 13=0 18=2 33=1 14=1\n");
}

TEST_F(CommandTest, ExecuteSendsTextAndReadsRowsAffected) {
  // The result code is planted in the fake before the call. KTD_RC_NO_DATA comes back as an
  // ordinary return value, whereas KTD_RC_FALSE further down turns into an exception marked as an
  // SQL error.
  call<void (*)(int32_t)>("ktdFakeCmdExecuteResult")(KTD_RC_NO_DATA);
  EXPECT_EQ(cmd_.execute(), KTD_RC_NO_DATA);
  EXPECT_EQ(cmd_.getRecsAffected(), 7);
  EXPECT_EQ(cmd_.getCursorType(), KTDCURSOR_STATIC);  // read back from the module
  EXPECT_EQ(lines("execute"), "execute 40 11='select 1'\n");
  call<void (*)(int32_t)>("ktdFakeCmdExecuteResult")(KTD_RC_FALSE);
  auto error = ktdErrorOf([&] { cmd_.execute(); });
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->what(), "SQL Errors occured. ");
  EXPECT_TRUE(error->IsSQL());
}

// A prepared command asks for prepared execution every time, so that the
// module prepares its text once; the others ask for nothing.
TEST_F(CommandTest, PreparedCommandAsksForPreparedExecution) {
  CKtdCommand prepared(con_, "insert x", KTDCURSOR_FORWARD_ONLY, 0, true, 0);
  prepared.execute();
  prepared.execute();
  cmd_.execute();
  // cmd_ shares the connection, yet its line has no mode, so the request belongs to the one
  // command and does not leak to others.
  EXPECT_EQ(lines("execute"),
            "execute 40 11='insert x' mode=11\nexecute 40 11='insert x' mode=11\n"
            "execute 40 11='select 1'\n");
}

TEST_F(CommandTest, BindsParametersInListOrder) {
  int32_t a = 0, ia = 0;
  cmd_.addParam("a", KTDLONG, &a, &ia, 4);
  cmd_.addParam("b", KTDLPSTR, nullptr, nullptr, 10, KTDPARAM_OUTPUT, true);
  // Inserting at 0 makes the list c, a, b, and the ordinals 1 to 3 follow that order, not the
  // order of the calls. A length of 0 for the double is logged as its size, 8.
  cmd_.insertParam(0, "c", KTDDOUBLE, nullptr, nullptr, 0);
  cmd_.execute();
  EXPECT_EQ(lines("bind"),
            "bind 3 [1 dir 1 type 0x100 len 8] [2 dir 1 type 0x40 len 4]"
            " [3 dir 2 type 0x8000200 len 10]\n");
  // The bound type 0x8000200 is 0x200 plus a flag that comes from the final true; getType answers
  // without that flag, and the name is found whatever its case.
  EXPECT_EQ(cmd_.getParam("B").getType(), KTDLPSTR);
  // With the array size left at 1, neither attribute 30 nor 31 is sent.
  EXPECT_EQ(lines("attr 3"), "");
}

TEST_F(CommandTest, ArraySizeAnnouncedBeforeBinding) {
  cmd_.setParamArraySize(5);
  cmd_.addParam("a", KTDLONG, nullptr, nullptr, 0);
  cmd_.execute();
  // Attribute 30 carries the array size. Attribute 31 is 1 for listed parameters like this one,
  // and 0 when an accessor supplies the rows.
  EXPECT_EQ(lines("attr 3") + lines("bind"),
            "attr 30=5\nattr 31=1\nbind 1 [1 dir 1 type 0x40 len 4]\n");
}

TEST_F(CommandTest, ReinitialisedParameterIsBoundAgainBeforeExecute) {
  CKtdParameter* p = cmd_.addParam("a", KTDLONG, nullptr, nullptr, 0);
  cmd_.execute();
  // The same parameter object changes from a 4-byte long to a 30-byte string, so the earlier
  // binding no longer describes its buffer.
  p->reInitParmType(KTDLPSTR, nullptr, 30, nullptr, false);
  cmd_.execute();
  cmd_.addParam("b", KTDSHORT, nullptr, nullptr, 0);
  cmd_.execute();
  cmd_.execute();
  // Four executions give three bind lines, since nothing changed before the last one. The two
  // cursor closes equal the number of rebinds.
  EXPECT_EQ(lines("bind") + lines("closecursor"),
            "bind 1 [1 dir 1 type 0x40 len 4]\n"
            "bind 1 [1 dir 1 type 0x200 len 30]\n"
            "bind 2 [1 dir 1 type 0x200 len 30] [2 dir 1 type 0x20 len 2]\n"
            // the cursor is closed without deleting any large-object file
            "closecursor 1\nclosecursor 1\n");
}

// Raising the parameter array size after a parameter made its own buffer
// would let the module read rows the buffer does not have: binding refuses
// it until the parameter is re-initialised for the new size.  A caller's
// arrays are taken as they are.
TEST_F(CommandTest, ArraySizeAboveTheBuffersRowsIsRefused) {
  CKtdParameter* p = cmd_.addParam("a", KTDLONG, nullptr, nullptr, 0);
  int32_t values[4] = {}, lengths[4] = {};
  cmd_.addParam("b", KTDLONG, values, lengths, 4);
  cmd_.execute();
  // Parameter a made its buffer while the array size was 1, so it has one row for the four now
  // asked for; b points at caller arrays of four.
  cmd_.setParamArraySize(4);
  EXPECT_KTD_ERROR(cmd_.execute(),
                   "Parameter buffers hold fewer rows than the parameter array size. ", srcCommand);
  // Still the single line of the first run: the refusal comes before the module is asked to
  // execute.
  EXPECT_EQ(lines("execute"), "execute 40 11='select 1'\n");
  // Same type as before; the call is made only so that a gets a new buffer sized for four rows.
  p->reInitParmType(KTDLONG, nullptr, 0, nullptr, false);
  cmd_.execute();
  EXPECT_EQ(lines("attr 3") + lines("bind"),
            "attr 30=4\nattr 31=1\n"
            "bind 2 [1 dir 1 type 0x40 len 4] [2 dir 1 type 0x40 len 4]\n"
            "bind 2 [1 dir 1 type 0x40 len 4] [2 dir 1 type 0x40 len 4]\n");
}

// Bindings describe the first row only; the others are reached by adding multiples of the row
// size. They point into this very object, so a copy would still refer to the original's rows.
struct RowAccessor : CKtdParamAccessor {
  struct Row {
    int32_t id;
    char name[16];
    int32_t idInd, nameInd;
  } rows[3];
  tagKTDBINDING bindings[3] = {};
  RowAccessor() {
    bindings[0] = {1, 1, {}, KTDLONG, &rows[0].id, &rows[0].idInd, 0, 4, nullptr, 0};
    bindings[1] = {2, 1, {}, KTDLPSTR, rows[0].name, &rows[0].nameInd, 0, 16, nullptr, 0};
  }
  // 4 + 16 + 4 + 4 = 28 bytes, the step between rows.
  int32_t getRowSize() override { return sizeof(Row); }
  tagKTDBINDING* getBindings() override { return bindings; }
};

TEST_F(CommandTest, AccessorRowsAreRepeatedForEveryRow) {
  RowAccessor accessor;
  cmd_.setParamAccessor(&accessor, 3);
  cmd_.execute();
  // The brackets show row 0. Then come the offsets of both bindings for row 1 (1 * 28) and row 2
  // (2 * 28 = 56).
  EXPECT_EQ(lines("attr 3") + lines("bind"),
            "attr 30=3\nattr 31=0\n"
            "bind 2 [1 dir 1 type 0x40 len 4] [2 dir 1 type 0x200 len 16]"
            " +28 +28 +56 +56\n");
}

TEST_F(CommandTest, ParameterNamesMatchWithoutCase) {
  cmd_.addParam("id", KTDLONG, nullptr, nullptr, 0);
  // A name that differs only in case updates the existing parameter, so the count stays 1 and the
  // new type and direction win.
  cmd_.addParam("ID", KTDSHORT, nullptr, nullptr, 0, KTDPARAM_OUTPUT);
  EXPECT_EQ(cmd_.getParamCount(), 1);
  EXPECT_EQ(cmd_.getParam(0).getType(), KTDSHORT);
  EXPECT_EQ(cmd_.getParam(0).getDirection(), KTDPARAM_OUTPUT);
  cmd_.addParam(nullptr, KTDLONG, nullptr, nullptr, 0);
  cmd_.addParam(nullptr, KTDLONG, nullptr, nullptr, 0);
  cmd_.addParam("", KTDLONG, nullptr, nullptr, 0);
  cmd_.addParam("", KTDLONG, nullptr, nullptr, 0);
  // Null and empty names never match each other, so the four nameless parameters are all added: 1
  // + 4 = 5.
  EXPECT_EQ(cmd_.getParamCount(), 5);
  // The Ex variant answers -1 for an unknown name where getParamIndex throws.
  EXPECT_EQ(cmd_.getParamIndexEx("nope"), -1);
  EXPECT_KTD_ERROR(cmd_.getParamIndex("nope"), "Invalid parameter name. ", srcCommand);
  EXPECT_KTD_ERROR(cmd_.getParam(-1), "Invalid parameter index. ", srcCommand);
  cmd_.deleteParam("Id");
  EXPECT_EQ(cmd_.getParamCount(), 4);

  CKtdParameter* lob = cmd_.addParam("lob", KTDBLOB, nullptr, nullptr, 0);
  lob->setBlobFilename("/tmp/x");
  EXPECT_STREQ(lob->getBlobFilename(), "/tmp/x");
  // A length of 64 gives this one a bound buffer, which rules out a file name; "lob" above, with
  // length 0, takes one.
  CKtdParameter* held = cmd_.addParam("held", KTDBLOB, nullptr, nullptr, 64);
  EXPECT_KTD_ERROR(held->setBlobFilename("f"),
                   "Stream operations work on unbinded BLOB fields only", srcRecordsetModule);
  // Deleting "id" moved the first nameless long to index 0, so this hits the check on the type
  // instead.
  EXPECT_KTD_ERROR(cmd_.getParam(0).setBlobFilename("f"),
                   "Stream operations work on BLOB fields only", srcRecordsetModule);
}

TEST_F(CommandTest, TableAndProcedureTexts) {
  // The accessors keep the addresses of a and b, so both must outlive the executions.
  int32_t a = 1, b = 2;
  CKtdNameAccessor where, order;
  where.add("A", &a, KTDLONG, 1, 4);
  where.add("B", &b, KTDLONG, 2 | 1, 4);
  order.add("A", nullptr, KTDLONG, 2, 0);
  cmd_.setCmdType(KTDCMD_TABLE);
  cmd_.setCmdText("T");
  cmd_.setWhereAccessor(&where);
  cmd_.setOrderAccessor(&order);
  cmd_.execute();
  // The fourth argument of add picks the operator: 1 gives "=", 2 | 1 gives "<=", and 4 | 1 below
  // gives ">=". In the order accessor 2 gives ASC. Only the two where values are bound.
  EXPECT_EQ(lines("execute"),
            "execute 40 11='SELECT * FROM T WHERE A = ? AND B <= ? ORDER BY A ASC'\n");
  EXPECT_EQ(lines("bind"), "bind 2 [1 dir 1 type 0x40 len 4] [2 dir 1 type 0x40 len 4]\n");

  // A range on one column: each comparison has a marker and a parameter
  // of its own, on every execution.
  CKtdNameAccessor range;
  range.add("A", &a, KTDLONG, 4 | 1, 4);
  range.add("A", &b, KTDLONG, 2 | 1, 4);
  CKtdCommand between(con_, "T");
  between.setCmdType(KTDCMD_TABLE);
  between.setWhereAccessor(&range);
  between.execute();
  between.execute();
  // The second run must not add the where parameters again, and the two entries named A must not
  // merge as equal names do in addParam.
  EXPECT_EQ(between.getParamCount(), 2);
  EXPECT_EQ(between.getParam(1).getValPtr(), &b);
  // The prefix ends in "A >" to leave out the earlier statement with "A = ?", which is in the same
  // log.
  EXPECT_EQ(lines("execute 40 11='SELECT * FROM T WHERE A >"),
            "execute 40 11='SELECT * FROM T WHERE A >= ? AND A <= ?'\n"
            "execute 40 11='SELECT * FROM T WHERE A >= ? AND A <= ?'\n");

  CKtdCommand proc(con_, "P");
  proc.setCmdType(KTDCMD_STORED_PROC);
  proc.execute();
  // A return value gets the marker before "call" and none inside the parentheses, which is why x
  // and y alone produce "(?,?)".
  proc.addParam("r", KTDLONG, nullptr, nullptr, 0, KTDPARAM_RETURN_VALUE);
  proc.execute();
  proc.addParam("x", KTDLONG, nullptr, nullptr, 0);
  proc.addParam("y", KTDLONG, nullptr, nullptr, 0);
  proc.execute();
  EXPECT_EQ(lines("execute 40 11='{"),
            "execute 40 11='{call P ()}'\nexecute 40 11='{? = call P ()}'\n"
            "execute 40 11='{? = call P (?,?)}'\n");
}

TEST_F(CommandTest, RefreshParamsTakesEveryDescribedParameter) {
  // Three parameters fit one describe call and forty take a second, which covers growing past the
  // first answer. The national case expects a string type with the Unicode mark.
  const struct {
    int32_t count;
    bool national;
    KTDValType_t type;
    int32_t describes;
  } cases[] = {{3, false, KTDLONG, 1}, {40, false, KTDLONG, 2}, {2, true, KTDLPSTR, 1}};
  for (const auto& c : cases) {
    // Each case starts from an empty log, otherwise the describe calls of the previous case would
    // be counted too. The procedure is set up after the reset.
    call<void (*)()>("ktdFakeCmdReset")();
    call<void (*)(int32_t, bool)>("ktdFakeCmdProcedure")(c.count, c.national);
    CKtdCommand proc(con_, "P");
    proc.setCmdType(KTDCMD_STORED_PROC);
    proc.refreshParams();
    // Asserted, not just expected, because the index count - 1 used next is valid only if the
    // count is right.
    ASSERT_EQ(proc.getParamCount(), c.count);
    CKtdParameter& last = proc.getParam(c.count - 1);
    EXPECT_EQ(std::string(last.getName()), "p" + std::to_string(c.count));
    EXPECT_EQ(last.getType(), c.type);
    EXPECT_EQ(last.isUnicodeField(), c.national);
    EXPECT_EQ(lines("execute").find(" store") != std::string::npos, true);
    const std::string describes = lines("describe");
    EXPECT_EQ(std::count(describes.begin(), describes.end(), '\n'), c.describes) << describes;
  }
}

}  // namespace
