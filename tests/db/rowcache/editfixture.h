// The fixture of the editing tests on real databases: table t of keys 1..5
// named n1..n5, recordsets over it in table mode and in query mode, a
// client buffer of a key and a name, and the table's rows read with plain
// SQL.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "windowfixture.h"

namespace edittest {

using namespace windowtest;

// The client's row buffer: a key and a name with their indicators.
struct Buffer {
  int32_t k = 0, kInd = 0;
  char name[21] = {};
  int32_t nameInd = 0;
  void set(int32_t key, const char* text) {
    k = key;
    kInd = 4;
    std::snprintf(name, sizeof name, "%s", text);
    nameInd = int32_t(std::strlen(name));
  }
};

// Where the recordset reads its rows from.
enum class Mode { table, query };
struct Reader {
  const char* name;
  Mode mode;
};
inline constexpr Reader kReaders[] = {{"table mode", Mode::table}, {"query mode", Mode::query}};

class Edits : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    if (IsSkipped()) return;
    fill(5);
  }
  // An accessor of both columns over buf_.
  int32_t accessor() {
    tagKTDRSETBINDING b[2] = {{1, KTDLONG, 4, offsetof(Buffer, k), offsetof(Buffer, kInd)},
                              {2, KTDLPSTR, 21, offsetof(Buffer, name), offsetof(Buffer, nameInd)}};
    int32_t id = 0;
    EXPECT_EQ(rs_->rs.KTDRSet_AddAccessor(h_, 2, b, &buf_, &id), 3);
    return id;
  }
  // A client-cache recordset over an executed query.
  void openQuery(const std::string& sql, std::vector<tagKTDPROPERTY> extra = {}) {
    query_ = std::make_unique<gatetest::Cmd>(*conn_);
    ASSERT_EQ(query_->exec(sql), 3);
    props_ = {pointer(KTDRSOPT_CMD_INTERFACE, module().cmd),
              pointer(KTDRSOPT_CMD_HANDLE, query_->handle),
              gatetest::longProp(KTDPROP_CACHE_MODE, &six_),
              gatetest::longProp(KTDPROP_CURSOR_LOCATION, &client_)};
    props_.insert(props_.end(), extra.begin(), extra.end());
    ASSERT_EQ(rs_->rs.KTDRSet_Create(&h_, int32_t(props_.size()), props_.data(), &sink_), 3)
        << testing::PrintToString(sink_.messages());
  }
  // Table t by its key, or a query of it in key order.
  void openAs(const Reader& r) {
    if (r.mode == Mode::table)
      openOnK(10, 3);
    else
      openQuery("select k, name from t order by k");
  }
  // Opened as r, on row n, with the accessor's id.
  int32_t openOnRow(const Reader& r, int n) {
    openAs(r);
    const int32_t id = accessor();
    EXPECT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
    for (int i = 1; i < n; ++i) EXPECT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    return id;
  }
  void closeRecordset() {
    rs_->rs.KTDRSet_Close(h_);
    h_ = nullptr;
  }
  std::vector<std::string> names(const std::string& table = "t") {
    std::vector<std::string> out;
    for (const auto& row : plain_->query("select k, name from " + table + " order by k"))
      out.push_back(row[0] + " " + row[1]);
    return out;
  }
  // Rows 1..5 named n1..n5, with one changed.
  static std::vector<std::string> rowsWith(int changed, const std::string& name) {
    std::vector<std::string> out;
    for (int k = 1; k <= 5; ++k)
      out.push_back(std::to_string(k) + " " + (k == changed ? name : "n" + std::to_string(k)));
    return out;
  }
  int32_t update(int32_t id) { return rs_->rs.KTDRSet_Update(h_, id, nullptr); }
  // Table mode with the key alone in the WHERE, on row 1, which another
  // renames "other" meanwhile; the recordset then writes "n1", the name as
  // it read it.  The accessor's id.
  int32_t rewriteAfterAnother(std::vector<tagKTDPROPERTY> extra = {}) {
    int32_t keysOnly = 0;
    extra.push_back(gatetest::longProp(KTDRSOPT_PASSIVE_CONTROL, &keysOnly));
    openOnK(10, 3, extra);
    const int32_t id = accessor();
    EXPECT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
    plain_->exec("update t set name = 'other' where k = 1");
    EXPECT_EQ(rs_->rs.KTDRSet_Edit(h_, id), 3);
    buf_.set(1, "n1");
    EXPECT_EQ(update(id), 3) << messages();
    return id;
  }
  std::string messages() { return testing::PrintToString(sink_.messages()); }

  Buffer buf_;
  std::unique_ptr<gatetest::Cmd> query_;
  int32_t six_ = 6, client_ = 1;
};

}  // namespace edittest
