// Bound filter conditions run on SQLite and PostgreSQL through the client
// command over rows holding quotes, LIKE wildcards, backslashes and CP866
// text: each selects exactly the rows a Python filter picks by the
// condition's meaning (SQL's UPPER folding Latin letters only).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/fieldtype.h"
#include "filterfixture.h"
#include "kttest.h"
#include "money/cp866lit.h"
#include "odbcplain.h"
#include "sqlbindcmd.h"

namespace {

// argv: rows "id:name-hex:amount:x", "--", cases "kind:op:value-hex";
// prints the ids each case keeps, one line per case.
const char kJudge[] = R"(
import sys
from decimal import Decimal
args = sys.argv[1:]
cut = args.index('--')
rows = []
for r in args[:cut]:
    i, n, a, x = r.split(':')
    rows.append((int(i), bytes.fromhex(n), Decimal(a), float(x)))
def upper866(b):
    return b.decode('cp866').upper().encode('cp866')
def rule(op, g, t):
    return [-t <= g < t, g >= t or g < -t, g < -t, g >= t, g < t, g >= -t][op]
for c in args[cut + 1:]:
    kind, op, v = c.split(':')
    op = int(op)
    v = bytes.fromhex(v)
    kept = []
    for i, n, a, x in rows:
        if kind == 'text':
            want = upper866(v) if v else b'\x01'
            col = n.upper()
            keep = (want in col) if (op == 0 and v) else [col == want, None, col == want, col != want][op]
        elif kind == 'money':
            keep = rule(op, a - Decimal(v.decode()), Decimal('0.005'))
        elif kind == 'double':
            keep = rule(op, x - float(v.decode()), 0.005)
        else:
            g = i - int(v.decode())
            keep = [g == 0, g != 0, g < 0, g > 0, g <= 0, g >= 0][op]
        if keep:
            kept.append(str(i))
    print(' '.join(kept))
)";

// Each byte becomes two lowercase digits, so 0x8F gives "8f", and quotes, colons and CP866 bytes
// pass through the colon-separated arguments intact. The unsigned loop variable keeps bytes from
// 0x80 up from giving a negative index.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (const unsigned char ch : bytes) s += {digits[ch >> 4], digits[ch & 15]};
  return s;
}

// The numbers stay decimal text because the same characters go into the INSERT and into the
// judge's arguments, so neither side sees a value already rounded by C++.
struct Row {
  int id;
  std::string name;
  const char* amount;
  const char* x;
};

// Amounts and x lie close to the bounds 9.995 and 10.005. For "equals 10.00" the money column
// keeps ids 2 3 4 5 13, while the double column keeps 2 3 4 5, since row 13 has x 9.9949. The x
// values stay off the exact bounds, where binary rounding would decide. Ids ascend, which the
// comparison of the id lists relies on.
std::vector<Row> rows() {
  return {{1, "O'Brien", "9.9940", "9.994"},
          {2, "50% off", "9.9950", "9.9951"},
          {3, "a_b", "9.9960", "9.996"},
          {4, "C:\\path\\x", "10.0000", "10"},
          {5, cp866Lit("АБВ где").data(), "10.0049", "10.0049"},
          {6, cp866Lit("абв").data(), "10.0050", "10.0051"},
          {7, "aXb", "10.0060", "10.006"},
          {8, "", "-1", "-1"},
          {9, "\x01", "0", "0"},
          {10, "100%", "20", "20"},
          {11, "it's", "5", "5"},
          {12, cp866Lit("ПЕТРОВ_%").data(), "7", "7"},
          {13, "AB", "9.995", "9.9949"}};
}

// A condition: its kind for the judge, the column, and the filter column.
struct Cond {
  // Picks the branch in the judge: text, money or double; any other word is compared as an integer
  // against the id.
  const char* kind;
  const char* column;
  // The op numbers 0 to 5 mean =, !=, <, >, <= and >=; for texts 0 means contains, 2 equals and 3
  // differs.
  int type, dec, op;
  std::string value;       // stored form
  std::string judgeValue;  // the judge's form
};

std::vector<Cond> conditions() {
  std::vector<Cond> all;
  // A wildcard must count as a plain character: "%" with op 0 keeps ids 2 10 12, where an
  // unescaped one would keep every row. The empty text stands for the byte 1, so it finds row 9
  // alone. The lowercase Cyrillic text is upper-cased before the search but the column's Cyrillic
  // is not, so it finds row 5 and not row 6.
  const std::string texts[] = {"'",
                               "%",
                               "_",
                               "\\",
                               "a_b",
                               "0%",
                               "b",
                               "",
                               "it's",
                               "C:\\PATH\\X",
                               "\x01",
                               cp866Lit("абв").data(),
                               cp866Lit("АБВ Г").data(),
                               cp866Lit("петров_%").data()};
  // Op 1 is left out because it has no bound form for texts, and the judge's list holds None in
  // that place.
  for (const std::string& t : texts)
    for (const int op : {0, 2, 3})
      all.push_back({"text", "name", FT_STRING, 41, op, text(t, 41), t});
  for (int op = 0; op < 6; ++op) {
    // Stored amounts count units of 1/10000, so 100000 is 10.00. Two decimals give the tolerance
    // of 0.005 that the judge applies.
    all.push_back({"money", "amount", FT_DOUBLEM, 2, op, amount(100000), "10.00"});
    all.push_back({"double", "x", FT_DOUBLE, 2, op, bytesOf(10.0), "10.00"});
    all.push_back({"int", "id", FT_INT32, 0, op, bytesOf(int32_t{5}), "5"});
  }
  return all;
}

class BoundOnDatabase : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      KT_REQUIRE_PG();
      db_ = std::make_unique<kttest::PgDatabase>("fltbind");
      conn_ = db_->connString();
    } else {
      conn_ = kttest::sqliteConnString(dir_);
    }
    kttest::OdbcPlain plain(conn_);
    // Under the "C" collation PostgreSQL's UPPER folds Latin letters only, as SQLite's built-in
    // UPPER and Python's bytes.upper() do; another collation could fold Cyrillic and change the
    // rows selected.
    const char* collate = GetParam() ? " COLLATE \"C\"" : "";
    plain.exec(std::string("CREATE TABLE flt (id INTEGER PRIMARY KEY, name VARCHAR(40)") + collate +
               ", amount NUMERIC(19,4), x DOUBLE PRECISION)");
    for (const Row& r : rows()) {
      std::string quoted;
      // The rows go in as literals, so a quote is doubled: O'Brien is sent as O''Brien.
      // Backslashes and wildcards need no change here.
      for (const char ch : r.name) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
      plain.exec("INSERT INTO flt VALUES (" + std::to_string(r.id) + ", '" + quoted + "', " +
                 r.amount + ", " + r.x + ")");
    }
  }

  // The ids the condition selects through the client command.
  std::string selected(const SqlBoundCondition& bound) {
    // Sorting by id gives the order in which the judge prints its ids, so the two lists can be
    // compared as strings.
    CKtdCommand cmd(con_, ("SELECT id FROM flt WHERE " + bound.fragment + " ORDER BY id").c_str());
    // The values must be bound before the recordset is made from the command, one for each
    // question mark of the fragment and in the same order.
    sqlBindToCommand(cmd, bound.values);
    CKtdRecordset rs(cmd);
    std::string ids;
    // No rows leave an empty string, which equals the empty line the judge prints for such a case.
    while (rs.moveNext())
      ids += (ids.empty() ? "" : " ") + std::to_string(rs.getFld(0).AsKTDLONG());
    return ids;
  }

  // Declared first, so it is constructed before the database and connection members and destroyed
  // after them. libpq takes the client encoding from this variable, and the row texts are CP866
  // bytes.
  kttest::ScopedEnv encoding_{"PGCLIENTENCODING", "WIN866"};
  kttest::TempDir dir_;
  std::unique_ptr<kttest::PgDatabase> db_;
  std::string conn_;
  // Stands before con_, which is given its address, so the connection is destroyed first.
  CKtdEnvironment env_{"odbcgate", "odbcgate.dll"};
  CKtdConnection con_;
};

TEST_P(BoundOnDatabase, SelectsWhatTheFilterMeans) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", kJudge};
  for (const Row& r : rows())
    argv.push_back(std::to_string(r.id) + ":" + hex(r.name) + ":" + r.amount + ":" + r.x);
  argv.push_back("--");
  // The one list feeds both the judge's arguments and the loop below; its order pairs each
  // condition with its line of output.
  const std::vector<Cond> conds = conditions();
  for (const Cond& c : conds)
    argv.push_back(std::string(c.kind) + ":" + std::to_string(c.op) + ":" + hex(c.judgeValue));
  std::string judged;
  // Without the judge's output no case can be compared, so the test stops here and shows what the
  // program printed.
  ASSERT_EQ(kttest::runProgram(argv, &judged), 0) << judged;
  std::istringstream expected(judged);

  env_.open();
  con_.setEnvironment(&env_);
  con_.setCustomConString(conn_.c_str());
  con_.open();
  for (const Cond& c : conds) {
    FilterColumn col(c.type, c.dec, c.op, c.value);
    SqlBoundCondition bound;
    ASSERT_EQ(sqlConditionBind(&col.condition, c.column, &bound), 0);
    SCOPED_TRACE(bound.fragment + " with " + hex(c.judgeValue));
    std::string want;
    // One line is read for each condition, including the empty ones; skipping a read would shift
    // the expectations of all later cases.
    std::getline(expected, want);
    // A database error is recorded against its own case, and the remaining conditions still run.
    try {
      EXPECT_EQ(selected(bound), want);
    } catch (const XKtdError& e) {
      ADD_FAILURE() << e.what();
    }
  }
  con_.close();
}

INSTANTIATE_TEST_SUITE_P(Backends, BoundOnDatabase, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "PostgreSQL" : "SQLite";
                         });

}  // namespace
