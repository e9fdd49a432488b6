// The table-mode recordset fixture of the database tests: a table of keys
// on SQLite or PostgreSQL, a recordset over it through odbcgate, its fields
// and the keys a walk gives, beside plain ODBC on the same database.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gatefixture.h"
#include "ktdrecordsetimpl.h"
#include "ktdrvmgr.h"
#include "odbcplain.h"
#include "sqlinputs.h"

namespace windowtest {

using gatetest::module;
using sqltest::column;
constexpr auto pointer = sqltest::pointerProp;
constexpr auto text = sqltest::textProp;

class Window : public gatetest::OnConnection {
 protected:
  void SetUp() override {
    OnConnection::SetUp();
    if (IsSkipped()) return;
    plain_ = std::make_unique<kttest::OdbcPlain>(cs_);
    rs_ = static_cast<const tagIKTRecordSet*>(
        KTDGetModuleInterface("IKTRecordSet", "rowcache")->table);
  }
  void TearDown() override {
    if (h_ != nullptr) rs_->rs.KTDRSet_Close(h_);
  }

  // Table t of keys 1..rows with a name each.
  void fill(int rows, const std::string& table = "t") {
    plain_->exec("create table " + table + " (k integer primary key, name varchar(20))");
    plain_->exec("with recursive c(x) as (select 1 union all select x + 1 from c where x < " +
                 std::to_string(rows) + ") insert into " + table + " select x, 'n' || x from c");
  }

  // A table-mode recordset over table with the key columns and the page
  // geometry, plus extra creation properties.
  void open(const std::string& table, std::vector<tagKTDRSNAMEBINDING> keys, int32_t pageSize,
            int32_t maxPages, std::vector<tagKTDPROPERTY> extra = {}) {
    if (h_ != nullptr) rs_->rs.KTDRSet_Close(h_);
    h_ = nullptr;
    keys_ = std::move(keys);
    keys_.push_back({});
    table_ = table;
    pageSize_ = pageSize;
    maxPages_ = maxPages;
    props_ = {pointer(KTDRSOPT_CMD_INTERFACE, module().cmd),
              pointer(KTDRSOPT_CON_HANDLE, (on_ != nullptr ? on_ : conn_.get())->handle),
              pointer(KTDRSOPT_CON_INTERFACE, module().con),
              text(KTDRSOPT_TABLE_NAME, table_.c_str()),
              pointer(KTDRSOPT_PK_COLUMNS, keys_.data()),
              gatetest::longProp(KTDRSOPT_PAGE_SIZE, &pageSize_),
              gatetest::longProp(KTDRSOPT_MAX_PAGES, &maxPages_)};
    props_.insert(props_.end(), extra.begin(), extra.end());
    ASSERT_EQ(rs_->rs.KTDRSet_Create(&h_, int32_t(props_.size()), props_.data(), &sink_), 3)
        << testing::PrintToString(sink_.messages());
  }
  void openOnK(int32_t pageSize, int32_t maxPages, std::vector<tagKTDPROPERTY> extra = {}) {
    open("t", {column("k", KTDLONG, 4, 1, 0, 0, 1)}, pageSize, maxPages, std::move(extra));
  }
  // A recordset over the executed statement, by default a client-cache
  // recordset over a client cursor.
  void openQuery(const std::string& sql, std::vector<tagKTDPROPERTY> extra = {},
                 int32_t location = 1, int32_t cacheMode = 6) {
    if (h_ != nullptr) rs_->rs.KTDRSet_Close(h_);
    h_ = nullptr;
    command_ = std::make_unique<gatetest::Cmd>(*conn_);
    ASSERT_EQ(command_->exec(sql), 3);
    location_ = location;
    cacheMode_ = cacheMode;
    props_ = {pointer(KTDRSOPT_CMD_INTERFACE, module().cmd),
              pointer(KTDRSOPT_CMD_HANDLE, command_->handle),
              gatetest::longProp(KTDPROP_CACHE_MODE, &cacheMode_),
              gatetest::longProp(KTDPROP_CURSOR_LOCATION, &location_)};
    props_.insert(props_.end(), extra.begin(), extra.end());
    ASSERT_EQ(rs_->rs.KTDRSet_Create(&h_, int32_t(props_.size()), props_.data(), &sink_), 3)
        << testing::PrintToString(sink_.messages());
  }
  KTDRecordSetImpl& impl() { return *static_cast<KTDRecordSetImpl*>(ktd::ktdRecordSetOf(h_)); }

  int32_t intField(int32_t column) {
    int32_t v = 0, ind = 0;
    EXPECT_EQ(rs_->rs.KTDRSet_GetFieldValue(h_, column, KTDLONG, &v, 4, &ind), 3);
    return v;
  }
  std::string textField(int32_t column) {
    char v[64] = {};
    int32_t ind = 0;
    EXPECT_EQ(rs_->rs.KTDRSet_GetFieldValue(h_, column, KTDLPSTR, v, sizeof v, &ind), 3);
    return v;
  }
  // The keys one move after another gives until it stops; its last result.
  // A text column is read as text, any other as a long.
  std::string field(int32_t column) {
    tagKTDDESCRIBEITEM item{};
    EXPECT_EQ(rs_->rs.KTDRSet_DescribeField(h_, column, &item), 3);
    return item.valueType == KTDLPSTR ? textField(column) : std::to_string(intField(column));
  }
  std::vector<std::string> walk(int32_t (*move)(KTDHRS__*), int32_t* last = nullptr,
                                int32_t column = 1, size_t limit = 100000) {
    std::vector<std::string> keys;
    int32_t rc;
    while (keys.size() < limit && (rc = move(h_)) == 3) keys.push_back(field(column));
    if (rc != 3 && rc != 256)
      ADD_FAILURE() << testing::PrintToString(sink_.messages())
                    << testing::PrintToString(conn_->env.sink.messages());
    if (last != nullptr) *last = rc;
    return keys;
  }
  std::vector<std::string> reference(const std::string& sql) {
    std::vector<std::string> keys;
    for (const auto& row : plain_->query(sql)) keys.push_back(row[0]);
    return keys;
  }
  static std::vector<std::string> reversed(std::vector<std::string> v) {
    return {v.rbegin(), v.rend()};
  }

  std::unique_ptr<kttest::OdbcPlain> plain_;
  const tagIKTRecordSet* rs_ = nullptr;
  gatetest::Sink sink_;
  std::vector<tagKTDRSNAMEBINDING> keys_;
  std::vector<tagKTDPROPERTY> props_;
  std::string table_;
  int32_t pageSize_ = 10, maxPages_ = 3;
  KTDHRS__* h_ = nullptr;
  gatetest::Conn* on_ = nullptr;            // the recordset's connection when not conn_
  std::unique_ptr<gatetest::Cmd> command_;  // the statement of openQuery
  int32_t location_ = 1, cacheMode_ = 6;
};

}  // namespace windowtest
