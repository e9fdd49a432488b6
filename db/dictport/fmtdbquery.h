// One query of the dictionary accessor: a command on the connection, run
// on the first next(), whose rows are read through a forward-only recordset
// over it, as every query of the accessor reads them.  Parameters bound to
// the command must outlive it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "fmttext.h"
#include "ktdclient.h"

struct FmtQuery {
  FmtQuery(CKtdConnection& con, const std::string& sql) : cmd(con, sql.c_str()) {}
  bool next() {
    if (!rs) {
      cmd.execute();
      rs = std::make_unique<CKtdRecordset>(cmd, KTDLOCATION_CLIENT, KTDCURSOR_FORWARD_ONLY, 10, -1);
    }
    return rs->moveNext();
  }
  CKtdField& at(int32_t column) { return rs->getFld(column); }
  // A text column in the code page the database sends (-1: the current one).
  std::u16string wide(int32_t column, int page = -1) {
    return narrowToWide(at(column).AsKTDLPSTR(), page);
  }
  int32_t number(int32_t column) { return at(column).AsKTDLONG(); }

  CKtdCommand cmd;
  std::unique_ptr<CKtdRecordset> rs;
};

// The parameters of one query: 32-bit ids, or texts, kept alive here.
struct FmtQueryParams {
  void id(CKtdCommand& cmd, int32_t value) {
    ids.push_back({value, 4});
    cmd.addParam("", KTDLONG, &ids.back().first, &ids.back().second, 4);
  }
  void text(CKtdCommand& cmd, const std::string& value) {
    texts.push_back({value, int32_t(value.size())});
    auto& t = texts.back();
    cmd.addParam("", KTDLPSTR, t.first.data(), &t.second, t.second);
  }
  std::deque<std::pair<int32_t, int32_t>> ids;
  std::deque<std::pair<std::string, int32_t>> texts;
};
