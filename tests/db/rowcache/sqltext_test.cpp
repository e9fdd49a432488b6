// The recordset's SQL texts, each built from one set of inputs for Oracle,
// SQLite and PostgreSQL (and, where it differs, another DBMS): the Oracle
// texts as the module has always written them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakecommand.h"
#include "ktdproto.h"
#include "ktdrecordsetimpl.h"
#include "ktdrvmgr.h"
#include "money/fdecimal_t.h"
#include "sqlinputs.h"

namespace {

using sqltest::column;
using sqltest::parameter;

// An error sink is a record with a pointer to a function table, so the static function gets the
// base pointer and casts it back to Sink. The message is copied into a string and can be checked
// after the call has returned.
struct Sink : tagKTDErrorSink {
  std::vector<std::string> messages;
  static void add(tagKTDErrorSink* s, const tagKTDErrorInfo* e) {
    static_cast<Sink*>(s)->messages.emplace_back(e->message);
  }
  static constexpr tagIKTDErrorSink kMethods = {&Sink::add};
  Sink() { methods = &kMethods; }
};

using Columns = std::vector<tagKTDRSNAMEBINDING>;

// What a recordset is opened with: everything the builders read.
struct Inputs {
  const char* table = "T";                    // option 110; null: none
  std::string statement = "SELECT * FROM T";  // the client command's text
  // The three column lists are given without their closing record; Built adds it.
  Columns order = {column("K1")};
  Columns requested, keys;
  const char *depTables = nullptr, *depFields = nullptr, *join = nullptr, *where = nullptr,
             *tools = nullptr, *selectList = nullptr;
  // A lockFlags of -1 means that KTDRSet_Lock is not called. A page carries FOR UPDATE with
  // lockType 0 and a lock set. With lockType 1 the page stays plain, while LockingWrapper still
  // adds the clause to its own text.
  int32_t lockType = 1, lockFlags = -1;
  bool emptyQuery = false, formatColumn = false;
  const tagKTDADVHINTS* hints = nullptr;
  std::vector<tagKTDBINDING> params;  // the additional parameters
};

// Opens a recordset over a fake command from one set of inputs and closes it at the end of its
// life. It owns everything the creation properties point to, so the builders can be called as long
// as the object lives. The members hold addresses of one another, so the object has to stay where
// it was made.
class Built {
 public:
  Built(const char* dbms, Inputs in) : in_(std::move(in)) {
    // The DBMS name the command reports is what selects the dialect of the texts.
    cmd_.dbms = dbms;
    cmd_.sqlText = in_.statement;
    cmd_.results = {fake::ResultSet{{{"K1", KTDLONG, 4}}, {}}};
    // The closing records go in before any data() is taken below, since push_back may move a
    // vector's storage and leave a property with a dead address.
    terminate(in_.order);
    terminate(in_.requested);
    terminate(in_.keys);
    add(KTDRSOPT_CMD_INTERFACE, KTDBINARY, const_cast<tagIKTCmd*>(fake::cmdTable()));
    add(KTDRSOPT_CMD_HANDLE, KTDBINARY, &cmd_);
    // Without this property the recordset has to find the table in the client's statement.
    if (in_.table != nullptr) add(KTDRSOPT_TABLE_NAME, KTDLPSTR, const_cast<char*>(in_.table));
    add(KTDRSOPT_ORDER_BINDINGS, KTDBINARY, in_.order.data());
    // The list already has its closing record, so a size of 1 means that no column was requested,
    // and a null is passed in place of the list.
    add(KTDRSOPT_ORDER_BY, KTDBINARY, in_.requested.size() > 1 ? in_.requested.data() : nullptr);
    add(KTDRSOPT_PK_COLUMNS, KTDBINARY, in_.keys.data());
    text(KTDRSOPT_DEP_TABLES, in_.depTables);
    text(KTDRSOPT_DEP_FIELDS, in_.depFields);
    text(KTDRSOPT_JOIN_COND, in_.join);
    text(KTDRSOPT_WHERE_COND, in_.where);
    text(KTDRSOPT_TOOLS_WHERE, in_.tools);
    text(KTDRSOPT_COLUMN_LIST, in_.selectList);
    // The option is read through a pointer to a 32-bit value, so the inputs are copied into
    // int32_t members. This matters most for formatColumn, which is a bool and shorter than what
    // KTDLONG stands for.
    lockType_ = in_.lockType;
    add(KTDRSOPT_LOCK_TYPE, KTDLONG, &lockType_);
    formatColumn_ = in_.formatColumn;
    // Option 129 adds the column t.T_FMTBLOBDATA_XXXX to the end of the select list, as the case
    // with formatColumn shows.
    add(129, KTDLONG, &formatColumn_);
    if (in_.hints != nullptr)
      add(KTDRSOPT_HINTS, KTDBINARY, const_cast<tagKTDADVHINTS*>(in_.hints));
    // The loop goes by reference because the address of the kept element is wanted; a copy would
    // be gone after the pass.
    for (tagKTDBINDING& p : in_.params) add(KTDRSOPT_ADDITIONAL_PARAMS, KTDBINARY, &p);
    table_ = static_cast<const tagIKTRecordSet*>(
        KTDGetModuleInterface("IKTRecordSet", "rowcache")->table);
    EXPECT_EQ(table_->rs.KTDRSet_Create(&h_, int32_t(props_.size()), props_.data(), &sink_), 3);
    // The lock is set on the open recordset, before any text is built, since the locking clause
    // depends on it.
    if (in_.lockFlags != -1) {
      EXPECT_EQ(table_->rs.KTDRSet_Lock(h_, in_.lockFlags), 3);
    }
    int32_t empty = in_.emptyQuery ? 1 : 0;
    EXPECT_EQ(table_->rs.KTDRSet_SetOption(h_, KTDRSOPT_EMPTY_QUERY, KTDLONG, &empty), 3);
  }
  // The body runs before the members are destroyed, so the command, the sink and the inputs still
  // exist while the recordset closes.
  ~Built() { table_->rs.KTDRSet_Close(h_); }
  KTDRecordSetImpl& rs() { return *static_cast<KTDRecordSetImpl*>(ktd::ktdRecordSetOf(h_)); }
  KTDHRS__* handle() { return h_; }
  const tagIKTRecordSet* table() { return table_; }
  const std::vector<std::string>& messages() const { return sink_.messages; }

 private:
  static void terminate(Columns& list) { list.push_back(tagKTDRSNAMEBINDING{}); }
  // Only the pointer is stored, so each value passed here has to be a member, something in_ points
  // to, or static data.
  void add(int32_t id, uint32_t type, void* value) {
    props_.push_back({id, KTDMODE_REQUIRED, 0, {}, type, value});
  }
  // A null leaves the property out altogether, so the recordset sees an option that was never
  // given and not an empty text.
  void text(int32_t id, const char* value) {
    if (value != nullptr) add(id, KTDLPSTR, const_cast<char*>(value));
  }

  Inputs in_;
  fake::Command cmd_;
  Sink sink_;
  int32_t lockType_ = 1, formatColumn_ = 0;
  std::vector<tagKTDPROPERTY> props_;
  const tagIKTRecordSet* table_ = nullptr;
  KTDHRS__* h_ = nullptr;
};

// The order is that of the three texts in every case table; the tests use one index for both.
const char* const kDbms[] = {"Oracle", "SQLite", "PostgreSQL"};

// One set of inputs, the call that builds a text from them and the text expected for each DBMS.
// The call is a function, so pages, seek predicates, lookups and tails share one table and one
// loop.
struct TextCase {
  const char* what;
  Inputs inputs;
  std::function<std::string(KTDRecordSetImpl&)> build;
  const char* texts[3];  // Oracle, SQLite, PostgreSQL
};

// The comparison and the sort order are separate arguments and have to fit each other: the page
// before a row takes KTDFIND_LESS with ascending false, which turns every ORDER BY direction
// round. The value fixed is the number of leading keys held equal, and a range of 2 asks for
// BETWEEN.
std::string page(KTDRecordSetImpl& rs, int32_t comparison, bool ascending, int32_t fixed = 0,
                 int32_t range = 0) {
  std::string out;
  rs.BuildPageSelect(rs.NavigationKey(), out, fixed, range, "", comparison, ascending);
  return out;
}

// Gives the bare condition without WHERE or outer brackets. KTDFIND_EQUAL has no seek and gives an
// empty text, because equality is built by the lookup.
std::string seek(KTDRecordSetImpl& rs, int32_t comparison, int32_t fixed) {
  std::string out;
  rs.BuildSeekPredicate(rs.NavigationKey(), comparison, fixed, out);
  return out;
}

std::string tail(KTDRecordSetImpl& rs) {
  std::string out;
  rs.BuildAllRecordsTail(out);
  return out;
}

// Direction 2 is descending, so the rows after a given one have a smaller K2. For "greater" the
// pair gives t.K1 > ? OR t.K1 = ? AND (t.K2 < ?): K1 is bound twice and K2 once.
const Columns kTwoKeys = {column("K1"), column("K2", KTDLPSTR, 10, 2)};

// Starts from the default inputs, so that a case names only what it changes.
Inputs with(std::function<void(Inputs&)> change) {
  Inputs in;
  change(in);
  return in;
}

// The entries are built at program start and read kTwoKeys, so that list must stay above this
// table: within one source file such objects are initialised in the order of their definition. In
// a seek only the last key takes "or equal", as in t.K1 > ? OR t.K1 = ? AND (t.K2 <= ?); with it
// on K1 too, whole groups of equal K1 would come back.
const TextCase kTexts[] = {
    {"seek after a row, K1 ascending, K2 descending",
     with([](Inputs& in) { in.order = kTwoKeys; }),
     [](KTDRecordSetImpl& rs) { return seek(rs, KTDFIND_GREATER, 0); },
     {"t.K1 > ? OR t.K1 = ? AND (t.K2 < ?)", "t.K1 > ? OR t.K1 = ? AND (t.K2 < ?)",
      "t.K1 > ? OR t.K1 = ? AND (t.K2 < ?)"}},
    {"seek from a row",
     with([](Inputs& in) { in.order = kTwoKeys; }),
     [](KTDRecordSetImpl& rs) { return seek(rs, KTDFIND_GREATER_EQUAL, 0); },
     {"t.K1 > ? OR t.K1 = ? AND (t.K2 <= ?)", "t.K1 > ? OR t.K1 = ? AND (t.K2 <= ?)",
      "t.K1 > ? OR t.K1 = ? AND (t.K2 <= ?)"}},
    {"seek with one fixed key",
     with([](Inputs& in) { in.order = kTwoKeys; }),
     [](KTDRecordSetImpl& rs) { return seek(rs, KTDFIND_GREATER, 1); },
     {"t.K1 = ? AND (t.K2 < ?)", "t.K1 = ? AND (t.K2 < ?)", "t.K1 = ? AND (t.K2 < ?)"}},
    {"seek before a row, keys reversed",
     with([](Inputs& in) { in.order = kTwoKeys; }),
     [](KTDRecordSetImpl& rs) { return seek(rs, KTDFIND_LESS_EQUAL, 0); },
     {"t.K1 < ? OR t.K1 = ? AND (t.K2 >= ?)", "t.K1 < ? OR t.K1 = ? AND (t.K2 >= ?)",
      "t.K1 < ? OR t.K1 = ? AND (t.K2 >= ?)"}},
    {"one key from a row",
     Inputs{},
     [](KTDRecordSetImpl& rs) { return seek(rs, KTDFIND_GREATER_EQUAL, 0); },
     {"t.K1 >= ?", "t.K1 >= ?", "t.K1 >= ?"}},
    {"every key fixed",
     with([](Inputs& in) { in.order = kTwoKeys; }),
     [](KTDRecordSetImpl& rs) { return seek(rs, KTDFIND_GREATER, 2); },
     {"t.K1 = ? AND (t.K2= ?)", "t.K1 = ? AND (t.K2= ?)", "t.K1 = ? AND (t.K2= ?)"}},
    {"no seek for equality",
     Inputs{},
     [](KTDRecordSetImpl& rs) { return seek(rs, KTDFIND_EQUAL, 0); },
     {"", "", ""}},
    {"next page",
     Inputs{},
     [](KTDRecordSetImpl& rs) { return page(rs, KTDFIND_GREATER, true); },
     {"SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 > ?) ORDER BY t.K1",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 > ?) ORDER BY t.K1",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 > ?) ORDER BY t.K1"}},
    {"previous page",
     Inputs{},
     [](KTDRecordSetImpl& rs) { return page(rs, KTDFIND_LESS, false); },
     {"SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 < ?) ORDER BY t.K1 DESC",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 < ?) ORDER BY t.K1 DESC",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 < ?) ORDER BY t.K1 DESC"}},
    {"next page locked without waiting",
     with([](Inputs& in) {
       // Both settings are needed for a locking page. A lock flag of 1 adds NOWAIT to FOR UPDATE
       // on Oracle and PostgreSQL, while SQLite has no such clause and gets the plain page.
       in.lockType = 0;
       in.lockFlags = 1;
     }),
     [](KTDRecordSetImpl& rs) { return page(rs, KTDFIND_GREATER, true); },
     {"SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 > ?) ORDER BY t.K1 FOR UPDATE NOWAIT",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 > ?) ORDER BY t.K1",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 > ?) ORDER BY t.K1 FOR UPDATE NOWAIT"}},
    {"locking read of a page's first row",
     with([](Inputs& in) { in.lockFlags = 0; }),
     [](KTDRecordSetImpl& rs) { return rs.LockingWrapper(page(rs, KTDFIND_GREATER, true)); },
     {"SELECT * FROM (SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 > ?) ORDER BY t.K1) "
      "WHERE ROWNUM < 2 FOR UPDATE",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 > ?) ORDER BY t.K1 LIMIT 1",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 > ?) ORDER BY t.K1 LIMIT 1 FOR UPDATE"}},
    {"first page inside a key range",
     Inputs{},
     [](KTDRecordSetImpl& rs) { return page(rs, KTDFIND_GREATER_EQUAL, true, 0, 2); },
     {"SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 BETWEEN ? AND ? ) ORDER BY t.K1",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 BETWEEN ? AND ? ) ORDER BY t.K1",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.K1 BETWEEN ? AND ? ) ORDER BY t.K1"}},
    {"not-empty keys and conditions on every DBMS",
     with([](Inputs& in) {
       // A notEmpty of 1 joins the tests with OR, so one filled key is enough. Oracle treats the
       // empty text as NULL, and a comparison with NULL is never true, so its text compares with
       // chr (1) instead.
       in.order = {column("NAME", KTDLPSTR, 20, 1, 1), column("K1", KTDLONG, 4, 1, 1)};
       in.where = "t.K1 <> 3";
       // The prefix "{expression}." is dropped before the condition goes in, so the column stands
       // without an alias.
       in.tools = "{expression}.NAME <> 'x'";
     }),
     [](KTDRecordSetImpl& rs) { return page(rs, KTDFIND_GREATER, true); },
     {"SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.NAME > ? OR t.NAME = ? AND (t.K1 > ?)) AND "
      " (t.NAME <> chr (1)  OR t.K1 <> 0 ) AND  (t.K1 <> 3) AND  (NAME <> 'x') ORDER BY t.NAME, "
      "t.K1",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.NAME > ? OR t.NAME = ? AND (t.K1 > ?)) AND "
      " (t.NAME <> ''  OR t.K1 <> 0 ) AND  (t.K1 <> 3) AND  (NAME <> 'x') ORDER BY t.NAME, t.K1",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  (t.NAME > ? OR t.NAME = ? AND (t.K1 > ?)) AND "
      " (t.NAME <> ''  OR t.K1 <> 0 ) AND  (t.K1 <> 3) AND  (NAME <> 'x') ORDER BY t.NAME, "
      "t.K1"}},
    {"NULL substitutes order and repeat columns",
     with([](Inputs& in) {
       // The requested columns take the place of K1 as the navigation key. The same substitute
       // expression has to stand in the condition and in ORDER BY, or the seek and the sort would
       // treat NULL differently. The offset of -2 also puts the one for t.NAME in the select list,
       // and the 5 bytes of t.B become 10 zero digits.
       in.requested = {column("t.NAME", KTDLPSTR, 20, 1, 0, -2, 2),
                       column("t.C", KTDCHAR, 1, 2, 0, 0, 3),
                       column("t.B", KTDBINARY, 5, 1, 0, 0, 4)};
     }),
     [](KTDRecordSetImpl& rs) { return page(rs, KTDFIND_GREATER, true, 3); },
     {"SELECT /*+FIRST_ROWS */ t.*,NVL(t.NAME,chr (1)) FROM T t WHERE  (NVL(t.NAME,chr (1)) = ? "
      "AND (CAST(NVL(t.C,chr (0)) AS CHAR) = ? AND (NVL(t.B,RPAD ('0', 10, '0' ))= ?))) ORDER BY "
      "NVL(t.NAME,chr (1)), CAST(NVL(t.C,chr (0)) AS CHAR) DESC, NVL(t.B,RPAD ('0', 10, '0' ))",
      "SELECT /*+FIRST_ROWS */ t.*,coalesce(t.NAME,'') FROM T t WHERE  (coalesce(t.NAME,'') = ? "
      "AND (coalesce(t.C,char(0)) = ? AND (coalesce(t.B,X'0000000000')= ?))) ORDER BY "
      "coalesce(t.NAME,''), coalesce(t.C,char(0)) DESC, coalesce(t.B,X'0000000000')",
      "SELECT /*+FIRST_ROWS */ t.*,coalesce(t.NAME,'') FROM T t WHERE  (coalesce(t.NAME,'') = ? "
      "AND (coalesce(t.C,'') = ? AND (coalesce(t.B,'\\x0000000000'::bytea)= ?))) ORDER BY "
      "coalesce(t.NAME,''), coalesce(t.C,'') DESC, coalesce(t.B,'\\x0000000000'::bytea)"}},
    {"dependent fields and tables",
     with([](Inputs& in) {
       in.requested = {column("u.NAME", KTDLPSTR, 20, 1, 0, 0, 2)};
       // Blanks around the names go, and a comma inside braces does not split the list. The braced
       // part comes out as nvl(u.X, 0), and u.NAME, being a requested column, comes out with its
       // NULL substitute.
       in.depFields = " u.NAME , {nvl(u.X, 0)} ,u.Y";
       in.depTables = "U u";
       in.join = "u.ID = t.K1";
     }),
     [](KTDRecordSetImpl& rs) { return page(rs, KTDFIND_GREATER, true); },
     {"SELECT /*+FIRST_ROWS */ t.*,NVL(u.NAME,chr (1)),nvl(u.X, 0),u.Y FROM T t,U u WHERE  "
      "(NVL(u.NAME,chr (1)) > ?) AND  (u.ID = t.K1) ORDER BY NVL(u.NAME,chr (1))",
      "SELECT /*+FIRST_ROWS */ t.*,coalesce(u.NAME,''),nvl(u.X, 0),u.Y FROM T t,U u WHERE  "
      "(coalesce(u.NAME,'') > ?) AND  (u.ID = t.K1) ORDER BY coalesce(u.NAME,'')",
      "SELECT /*+FIRST_ROWS */ t.*,coalesce(u.NAME,''),nvl(u.X, 0),u.Y FROM T t,U u WHERE  "
      "(coalesce(u.NAME,'') > ?) AND  (u.ID = t.K1) ORDER BY coalesce(u.NAME,'')"}},
    {"dependent tables that begin with the table name",
     with([](Inputs& in) {
       // This list already begins with the table and its alias, so it is the whole FROM part. A
       // list such as "U u" gets "T t," in front of it; doing that here would name T twice.
       in.depTables = "T t, U u";
       // A select list given by the client stands in place of t.*, and the format column is still
       // added behind it.
       in.selectList = "t.K1, u.Y";
       in.formatColumn = true;
     }),
     [](KTDRecordSetImpl& rs) { return page(rs, KTDFIND_LESS, false); },
     {"SELECT /*+FIRST_ROWS */ t.K1, u.Y,t.T_FMTBLOBDATA_XXXX FROM T t, U u WHERE  (t.K1 < ?) "
      "ORDER BY t.K1 DESC",
      "SELECT /*+FIRST_ROWS */ t.K1, u.Y,t.T_FMTBLOBDATA_XXXX FROM T t, U u WHERE  (t.K1 < ?) "
      "ORDER BY t.K1 DESC",
      "SELECT /*+FIRST_ROWS */ t.K1, u.Y,t.T_FMTBLOBDATA_XXXX FROM T t, U u WHERE  (t.K1 < ?) "
      "ORDER BY t.K1 DESC"}},
    {"lookup by key",
     with([](Inputs& in) {
       // For equality the page builder gives the lookup form: a group for each key, then the join,
       // then the WHERE condition. K2 is descending in the key but sorts without DESC here.
       in.order = kTwoKeys;
       in.where = "t.K1 > 0";
       in.join = "1 = 1";
       in.lockType = 0;
       in.lockFlags = 0;
     }),
     [](KTDRecordSetImpl& rs) { return page(rs, KTDFIND_EQUAL, true); },
     {"SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  ( t.K1 = ? ) AND  ( t.K2 = ? ) AND  (1 = 1) "
      "AND  (t.K1 > 0) ORDER BY t.K1, t.K2 FOR UPDATE",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  ( t.K1 = ? ) AND  ( t.K2 = ? ) AND  (1 = 1) "
      "AND  (t.K1 > 0) ORDER BY t.K1, t.K2",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  ( t.K1 = ? ) AND  ( t.K2 = ? ) AND  (1 = 1) "
      "AND  (t.K1 > 0) ORDER BY t.K1, t.K2 FOR UPDATE"}},
    {"lookup without keys ends after FROM",
     Inputs{},
     [](KTDRecordSetImpl& rs) {
       std::string out;
       // Without keys there is neither a WHERE nor an ORDER BY, although the sort list is not
       // empty. The given hint stands in place of FIRST_ROWS.
       rs.BuildSelectSql({}, rs.NavigationKey(), out, false, "/*+INDEX(t) */");
       return out;
     },
     {"SELECT /*+INDEX(t) */ t.* FROM T t", "SELECT /*+INDEX(t) */ t.* FROM T t",
      "SELECT /*+INDEX(t) */ t.* FROM T t"}},
    {"empty query",
     with([](Inputs& in) {
       // The condition 1=2 takes the place of the seek, so no row matches and no mark is left to
       // bind. The join stays, while the tools condition is left out.
       in.emptyQuery = true;
       in.join = "a = b";
       in.tools = "c = d";
     }),
     [](KTDRecordSetImpl& rs) { return page(rs, KTDFIND_GREATER, true); },
     {"SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  1=2  AND (a = b) ORDER BY t.K1",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  1=2  AND (a = b) ORDER BY t.K1",
      "SELECT /*+FIRST_ROWS */ t.* FROM T t WHERE  1=2  AND (a = b) ORDER BY t.K1"}},
    {"a key without direction gives no page",
     with([](Inputs& in) { in.order = {column("K1", KTDLONG, 4, 0)}; }),
     [](KTDRecordSetImpl& rs) { return page(rs, KTDFIND_GREATER, true); },
     {"", "", ""}},
    {"all-records tail",
     with([](Inputs& in) {
       // A notEmpty of 2 joins the tests with AND, so every key has to be filled, where 1 joins
       // them with OR. The tail has no marks for the keys and no ORDER BY, since it only serves to
       // count.
       in.order = {column("NAME", KTDLPSTR, 20, 1, 2), column("K1", KTDLONG, 4, 1, 2)};
       in.depTables = "U u";
       in.join = "u.ID = t.K1";
       in.tools = "{expression}.K1 > 0";
     }),
     tail,
     {" FROM T t,U u WHERE  (t.NAME <> chr (1)  AND t.K1 <> 0 ) AND  (u.ID = t.K1) AND  (K1 > 0)",
      " FROM T t,U u WHERE  (t.NAME <> ''  AND t.K1 <> 0 ) AND  (u.ID = t.K1) AND  (K1 > 0)",
      " FROM T t,U u WHERE  (t.NAME <> ''  AND t.K1 <> 0 ) AND  (u.ID = t.K1) AND  (K1 > 0)"}},
    {"all-records tail without conditions",
     Inputs{},
     tail,
     {" FROM T t", " FROM T t", " FROM T t"}},
};

TEST(SqlTexts, EachInputGivesItsTextInEveryDialect) {
  for (const TextCase& c : kTexts) {
    for (int d = 0; d < 3; ++d) {
      SCOPED_TRACE(std::string(c.what) + " on " + kDbms[d]);
      // The DBMS and the options are fixed when the recordset is created, so each pair of case and
      // dialect gets a new one.
      Built built(kDbms[d], c.inputs);
      EXPECT_EQ(c.build(built.rs()), c.texts[d]);
    }
  }
}

TEST(SqlTexts, AnotherDbmsGetsTheTextsWithoutSubstitutes) {
  Inputs in;
  in.order = {column("NAME", KTDLPSTR, 20, 1, 1)};
  in.requested = {column("t.NAME", KTDLPSTR, 20, 1, 1, 0, 2)};
  // For this DBMS the dependent fields go in as written, with their braces, and the requested
  // column gets no NULL substitute. The not-empty test still compares with chr (1), and the
  // locking clause is still added.
  in.depFields = "{a}, t.NAME";
  in.lockType = 0;
  in.lockFlags = 0;
  Built built("Microsoft SQL Server", in);
  EXPECT_EQ(page(built.rs(), KTDFIND_GREATER, true),
            "SELECT /*+FIRST_ROWS */ t.*,{a}, t.NAME FROM T t WHERE  (t.NAME > ?) AND  (t.NAME <> "
            "chr (1) ) ORDER BY t.NAME FOR UPDATE");
}

// A braced name of option 138 is an expression of its own: it stands
// unbraced, without a substitute; other names stay as they are.
TEST(SqlTexts, BracedColumnsStandForTheirInside) {
  Inputs in;
  in.requested = {column("{t.K1 + 1}", KTDLONG, 4, 1, 0, 0, 2),
                  column("t.N", KTDLPSTR, 9, 1, 0, 0, 3)};
  for (const char* dbms : kDbms) {
    SCOPED_TRACE(dbms);
    Built built(dbms, in);
    // The name is matched against the requested columns without regard to case, and the answer
    // keeps the spelling that was asked for. A braced name that was not requested keeps its
    // braces.
    EXPECT_EQ(built.rs().ColumnExpression("{T.k1 + 1}"), "T.k1 + 1");
    EXPECT_EQ(built.rs().ColumnExpression("{t.other}"), "{t.other}");
    EXPECT_EQ(built.rs().ColumnExpression("t.M"), "t.M");
  }
}

// The value is held as the raw bytes a bound buffer would have, so one table can carry every type.
struct LiteralCase {
  const char* what;
  uint32_t type;
  std::string bytes;
  const char* texts[3];
};

template <class T>
std::string bytesOf(T v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}
// The terminator counts as part of the value, so the size passed on is the text's length plus one.
std::string textOf(const std::string& s) { return s + std::string(1, '\0'); }

// The day is in the lowest byte, the month in the next and the year in the upper half: 7 March
// 2026 is 7 + 3 * 256 + 2026 * 65536 = 132776711.
std::string dateWord(int day, int month, int year) {
  return bytesOf<uint32_t>(uint32_t(day | month << 8 | year << 16));
}
// The hour is in the top byte and the hundredths in the lowest. A time stamp is a date word
// followed by this one, eight bytes together.
std::string timeWord(int hour, int minute, int second, int hundredths = 0) {
  return bytesOf<uint32_t>(uint32_t(hundredths | second << 8 | minute << 16 | hour << 24));
}

// Amounts are whole numbers of ten-thousandths, so -12345 is -1.2345. A date word of zero becomes
// 1 January of year 1, and an Oracle time carries that same day because TO_DATE gives a full date.
// The 25 hundredths of the time stamp are .250 for SQLite and .25 for PostgreSQL; the Oracle text
// leaves them out.
const LiteralCase kLiterals[] = {
    {"byte", KTDBYTE, bytesOf<uint8_t>(200), {"200", "200", "200"}},
    {"short", KTDSHORT, bytesOf<int16_t>(-7), {"-7", "-7", "-7"}},
    {"long",
     KTDLONG,
     bytesOf<int32_t>(-2147483647 - 1),
     {"-2147483648", "-2147483648", "-2147483648"}},
    {"unsigned short", KTDUSHORT, bytesOf<uint16_t>(65535), {"65535", "65535", "65535"}},
    {"unsigned long",
     KTDULONG,
     bytesOf<uint32_t>(4294967295u),
     {"4294967295", "4294967295", "4294967295"}},
    {"big integer",
     KTDBIGINT,
     bytesOf<int64_t>(-9000000000000000000),
     {"-9000000000000000000", "-9000000000000000000", "-9000000000000000000"}},
    {"unsigned big integer",
     KTDUBIGINT,
     bytesOf<uint64_t>(18000000000000000000u),
     {"18000000000000000000", "18000000000000000000", "18000000000000000000"}},
    {"float with six decimals",
     KTDFLOAT,
     bytesOf<float>(1.5f),
     {"1.500000", "1.500000", "1.500000"}},
    {"double", KTDDOUBLE, bytesOf<double>(-0.25), {"-0.250000", "-0.250000", "-0.250000"}},
    {"amount with four decimals, no padding",
     KTDDECIMAL,
     bytesOf<int64_t>(-12345),
     {"-1.2345", "-1.2345", "-1.2345"}},
    {"text", KTDLPSTR, textOf("abc"), {"'abc'", "'abc'", "'abc'"}},
    {"text with quotes",
     KTDLPSTR,
     textOf("O'Brien''s"),
     {"'O''Brien''''s'", "'O''Brien''''s'", "'O''Brien''''s'"}},
    {"empty text", KTDLPSTR, textOf(""), {"chr(1)", "''", "''"}},
    {"character", KTDCHAR, bytesOf<uint8_t>(65), {"chr(65)", "char(65)", "chr(65)"}},
    {"binary",
     KTDBINARY,
     std::string("\x00\x7F\x80\xFF", 4),
     {"'007F80FF'", "X'007F80FF'", "'\\x007F80FF'::bytea"}},
    {"no date",
     KTDDATE,
     dateWord(0, 0, 0),
     {"TO_DATE ( '01010001', 'dd//mm//yyyy' )", "'0001-01-01'", "DATE '0001-01-01'"}},
    {"date",
     KTDDATE,
     dateWord(7, 3, 2026),
     {"TO_DATE ( '07032026', 'dd//mm//yyyy' )", "'2026-03-07'", "DATE '2026-03-07'"}},
    {"time",
     KTDTIME,
     timeWord(9, 5, 3),
     {"TO_DATE ( '09050301010001', 'hh24/mi/ss/dd/mm/yyyy' )", "'09:05:03'", "TIME '09:05:03'"}},
    {"time stamp",
     KTDTIMESTAMP,
     dateWord(31, 12, 1999) + timeWord(23, 59, 58, 25),
     {"TO_DATE ( '23595831121999', 'hh24/mi/ss/dd/mm/yyyy' )", "'1999-12-31 23:59:58.250'",
      "TIMESTAMP '1999-12-31 23:59:58.25'"}},
};

TEST(SqlTexts, LiteralsOfEveryType) {
  for (int d = 0; d < 3; ++d) {
    Built built(kDbms[d], Inputs{});
    for (const LiteralCase& c : kLiterals) {
      SCOPED_TRACE(std::string(c.what) + " on " + kDbms[d]);
      // The prefix shows that the literal is added to the text and does not replace it.
      std::string out = "x=";
      built.rs().SqlLiteral(c.type, c.bytes.data(), out, int32_t(c.bytes.size()));
      EXPECT_EQ(out, std::string("x=") + c.texts[d]);
    }
    // A wide text has no literal: the statement is refused, never built
    // with an empty one.
    std::string out = "x=";
    // The four bytes are one 16-bit character and its terminator, so the type is what gets refused
    // and not a broken value.
    EXPECT_THROW(built.rs().SqlLiteral(KTDLPWSTR, "a\0\0\0", out, 4), ktd::XKTDrv);
  }
}

TEST(SqlTexts, NullSubstitutesOfEveryType) {
  // The size matters for binary columns: 5 bytes need 10 zero digits. PostgreSQL cannot hold a
  // zero character in a text, so its KTDCHAR substitute is the empty text. KTDBIT has no
  // substitute, which shows as an empty answer.
  struct Case {
    uint32_t type;
    int32_t size;
    const char* texts[3];
  } cases[] = {
      {KTDLONG, 4, {"0", "0", "0"}},
      {KTDNUMERIC, 16, {"0", "0", "0"}},
      {KTDLPSTR, 20, {"chr (1)", "''", "''"}},
      {KTDBINARY, 5, {"RPAD ('0', 10, '0' )", "X'0000000000'", "'\\x0000000000'::bytea"}},
      {KTDDATE, 4, {"TO_DATE ( '01010001', 'dd/mm/yyyy' )", "'0001-01-01'", "DATE '0001-01-01'"}},
      {KTDTIME,
       4,
       {"TO_DATE ( '00000001010001', 'hh24/mi/ss/dd/mm/yyyy' )", "'00:00:00'", "TIME '00:00:00'"}},
      {KTDTIMESTAMP,
       8,
       {"TO_DATE ( '00000001010001', 'hh24/mi/ss/dd/mm/yyyy' )", "'0001-01-01 00:00:00'",
        "TIMESTAMP '0001-01-01 00:00:00'"}},
      {KTDCHAR, 1, {"chr (0)", "char(0)", "''"}},
      {KTDBIT, 1, {"", "", ""}},
  };
  for (int d = 0; d < 3; ++d) {
    Built built(kDbms[d], Inputs{});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.type) + " on " + kDbms[d]);
      EXPECT_EQ(built.rs().EmptyValueLiteral(c.type, c.size), c.texts[d]);
    }
  }
}

// The marks are numbered through the join, the WHERE and the tools condition in that order, as
// they follow each other in the tail. The four parameters fill t.NAME, t.K1, t.B and t.C.
TEST(SqlTexts, TailCarriesTheAdditionalParametersAsLiterals) {
  static const char name[] = "O'Brien";
  static const int32_t limit = 5;
  static const unsigned char bytes[] = {0x00, 0xAB};
  // This indicator makes the last parameter NULL, whatever its value pointer holds.
  static int32_t null = KTD_IND_NULL;
  Inputs in;
  // The question mark in quotes is text: it takes no parameter and stays as it is. If it were
  // counted, every later value would move by one mark.
  in.join = "t.NAME = ? OR t.NAME = '?'";
  in.where = "t.K1 > ?";
  in.tools = "t.B <> ? AND t.C IS NOT ?";
  in.params = {parameter(KTDLPSTR, name, sizeof name), parameter(KTDLONG, &limit, 4),
               parameter(KTDBINARY, bytes, 2), parameter(KTDLONG, &limit, 4, &null)};
  const char* texts[3] = {
      " FROM T t WHERE  (t.NAME = 'O''Brien' OR t.NAME = '?') AND  (t.K1 > 5) AND  (t.B <> "
      "'00AB' AND t.C IS NOT NULL)",
      " FROM T t WHERE  (t.NAME = 'O''Brien' OR t.NAME = '?') AND  (t.K1 > 5) AND  (t.B <> "
      "X'00AB' AND t.C IS NOT NULL)",
      " FROM T t WHERE  (t.NAME = 'O''Brien' OR t.NAME = '?') AND  (t.K1 > 5) AND  (t.B <> "
      "'\\x00AB'::bytea AND t.C IS NOT NULL)"};
  for (int d = 0; d < 3; ++d) {
    SCOPED_TRACE(kDbms[d]);
    Built built(kDbms[d], in);
    EXPECT_EQ(tail(built.rs()), texts[d]);
  }
}

// The bounds come from two records laid out like a row, and each key column reads its value at its
// own offset.
TEST(SqlTexts, TailRangeSwapsTheBoundsOfDescendingColumns) {
  struct Row {
    int32_t k1;
    char name[8];
  };
  static const Row low{1, "a"}, high{10, "z"};
  static tagKTDADVHINTS hints{};
  hints.rangeKind = 2;
  hints.lowValues = &low;
  hints.highValues = &high;
  Inputs in;
  // The offsets 0 and 4 are those of k1 and name in Row and have to follow it when it changes. K1
  // ascends and gives BETWEEN 1 AND 10; NAME descends, so the high record's value comes first:
  // BETWEEN 'z' AND 'a'.
  in.order = {column("K1", KTDLONG, 4, 1, 0, 0), column("NAME", KTDLPSTR, 8, 2, 1, 4)};
  in.hints = &hints;
  Built oracle("Oracle", in);
  EXPECT_EQ(tail(oracle.rs()),
            " FROM T t WHERE  (t.K1 BETWEEN 1 AND 10 AND t.NAME BETWEEN 'z' AND 'a') AND  (t.NAME "
            "<> chr (1) )");
  // Without a range the hints add nothing.
  hints.rangeKind = 1;
  in.order = {column("K1")};
  // Both recordsets point to the same static hints, so the Oracle text had to be taken before
  // rangeKind was changed.
  Built plain("SQLite", in);
  EXPECT_EQ(tail(plain.rs()), " FROM T t");
}

// Options 110 and 133 over the client's statement, and what they refuse.
TEST(SqlTexts, TableAndTailOfTheClientsStatement) {
  // Options 110 and 133 have results of their own because they can differ. A table name of 1100
  // characters is too long for the first and still fits into the tail.
  struct Case {
    std::string statement;
    int32_t result110;
    std::string table, message;
    int32_t result133;
    std::string tail;
  } cases[] = {
      {"SELECT a, b FROM ACCTS x WHERE x.a = 1", 3, "ACCTS x", "", 3, " FROM ACCTS t"},
      {"select a from s.accts order by a", 3, "s.accts", "", 3, " FROM s.accts t"},
      // A statement longer than any fixed buffer is read whole.
      {"SELECT a" + std::string(11000, ' ') + " FROM LONGTEXT", 3, "LONGTEXT", "", 3,
       " FROM LONGTEXT t"},
      {"SELECT a FROM T, U", 4, "", "Invalid query: cannot build update string", 4, ""},
      {"SELECT a FROM T GROUP BY a", 4, "", "Invalid query: cannot build update string", 4, ""},
      {"SELECT a FROM  WHERE b = 1", 4, "", "invalid string position", 4, ""},
      // Longer answers than the caller's buffer can hold are refused.
      {"SELECT a FROM " + std::string(1100, 'T'), 4, "", "General fault. ", 3,
       " FROM " + std::string(1100, 'T') + " t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement.substr(0, 40));
    Inputs in;
    // With no table given, both options have to take it from the statement.
    in.table = nullptr;
    in.statement = c.statement;
    Built built("Oracle", in);
    std::vector<char> answer(20000, 'x');
    // The filler and this terminator make an untouched buffer readable as exactly 1023 x's, which
    // the refused cases compare with.
    answer[1023] = 0;
    EXPECT_EQ(built.table()->rs.KTDRSet_GetOption(built.handle(), KTDRSOPT_TABLE_NAME, KTDLPSTR,
                                                  answer.data()),
              c.result110);
    if (c.result110 == 3) {
      EXPECT_EQ(answer.data(), c.table);
    } else {
      EXPECT_EQ(std::string(answer.data()), std::string(1023, 'x'));  // nothing written
      ASSERT_FALSE(built.messages().empty());
      // This is checked before option 133 is read, as a second refusal would add a message of its
      // own.
      EXPECT_EQ(built.messages().back(), c.message);
    }
    EXPECT_EQ(built.table()->rs.KTDRSet_GetOption(built.handle(), KTDRSOPT_ALL_RECORDS_SQL,
                                                  KTDLPSTR, answer.data()),
              c.result133);
    if (c.result133 == 3) {
      EXPECT_EQ(answer.data(), c.tail);
    }
  }
}

TEST(SqlTexts, TailLongerThanTheLargestStatementIsRefused) {
  const std::string where(10300, 'w');
  Inputs in;
  // The inputs keep only the pointer, so the string is declared first and outlives the recordset.
  in.where = where.c_str();
  Built built("SQLite", in);
  std::vector<char> answer(20000, 'x');
  EXPECT_EQ(built.table()->rs.KTDRSet_GetOption(built.handle(), KTDRSOPT_ALL_RECORDS_SQL, KTDLPSTR,
                                                answer.data()),
            4);
  // The first byte is still the filler, so a refused tail is not written even in part.
  EXPECT_EQ(answer[0], 'x');
}

TEST(SqlTexts, RefreshWithoutATableFails) {
  Inputs in;
  in.table = nullptr;
  in.statement = "SELECT a FROM T, U";
  in.keys = {column("a", KTDLONG, 4, 1, 0, 0, 1)};
  Built built("PostgreSQL", in);
  // The option has to be on for this failure to show: with it off, a refresh reads nothing and
  // answers with success.
  int32_t on = 1;
  ASSERT_EQ(
      built.table()->rs.KTDRSet_SetOption(built.handle(), KTDRSOPT_AUTO_REFRESH, KTDLONG, &on), 3);
  EXPECT_EQ(built.table()->KTDRSet_RefreshRecord(built.handle()), 4);
  EXPECT_EQ(built.messages().back(), "Invalid query: cannot build update string");
}

// With n keys and f of them fixed, the fixed ones take one mark each, the others two and the last
// only one. Three keys give 2 + 2 + 1 = 5 with none fixed, and 1 + 1 + 1 = 3 with two. A true
// second argument means one mark for each key, whatever f is.
TEST(SqlTexts, SeekParameterCounts) {
  const Columns three = {column("A"), column("B"), column("C")};
  EXPECT_EQ(KTDRecordSetImpl::SeekParamCount({}, false, 0), 0);
  EXPECT_EQ(KTDRecordSetImpl::SeekParamCount(three, true, 1), 3);
  EXPECT_EQ(KTDRecordSetImpl::SeekParamCount(three, false, 0), 5);
  EXPECT_EQ(KTDRecordSetImpl::SeekParamCount(three, false, 2), 3);
  EXPECT_EQ(KTDRecordSetImpl::SeekParamCount(three, false, 3), 3);
  // The count is the number of marks the predicate carries.
  Built built("Oracle", with([&](Inputs& in) { in.order = three; }));
  // The count is used for binding and the predicate for the text, so they must agree for every f
  // from 0 to the number of keys.
  for (int32_t fixed = 0; fixed <= 3; ++fixed) {
    const std::string text = seek(built.rs(), KTDFIND_GREATER, fixed);
    EXPECT_EQ(std::count(text.begin(), text.end(), '?'),
              KTDRecordSetImpl::SeekParamCount(three, false, fixed))
        << text;
  }
}

// The prefix "{expression}." is dropped when something follows it; standing alone it only loses
// its braces. Other braced parts keep their inside, and a closing brace without an opening one
// stays.
TEST(SqlTexts, ToolsConditionIsNormalised) {
  struct Case {
    const char* given;
    const char* kept;
  } cases[] = {
      {"{expression}.A = 1", "A = 1"},
      {"{expression}.A = 1 AND {expression}.B = 2", "A = 1 AND B = 2"},
      {"{nvl(a, 0)} > 1", "nvl(a, 0) > 1"},
      {"{expression}.", "expression."},
      {"a } b", "a } b"},
  };
  for (const Case& c : cases) EXPECT_EQ(KTDRecordSetImpl::NormaliseToolsWhere(c.given), c.kept);
  // Option 127 keeps the normalised text, at creation and when set.
  Built built("Oracle", with([](Inputs& in) { in.tools = "{expression}.K1 = 1"; }));
  EXPECT_EQ(tail(built.rs()), " FROM T t WHERE  (K1 = 1)");
  // The option takes a pointer to writable data, hence an array and not a literal. The new
  // condition replaces the one from the creation and is not joined to it.
  char text[] = "{x} = 2";
  EXPECT_EQ(
      built.table()->rs.KTDRSet_SetOption(built.handle(), KTDRSOPT_TOOLS_WHERE, KTDLPSTR, text), 3);
  EXPECT_EQ(tail(built.rs()), " FROM T t WHERE  (x = 2)");
}

}  // namespace
