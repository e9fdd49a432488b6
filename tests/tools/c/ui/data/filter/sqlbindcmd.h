// The values of a bound filter condition as input parameters of a client
// command, in order: integers as KTDBIGINT, doubles as KTDDOUBLE, decimal
// amounts as KTDNUMERIC, texts as KTDLPSTR, dates and times as KTDDATE and
// KTDTIMESTAMP.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ktdclient.h"
#include "numeric/numeric96.h"
#include "ui/data/filter/sqlcondition.h"

inline void sqlBindToCommand(CKtdCommand& cmd, const std::vector<SqlBindValue>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const SqlBindValue& v = values[i];
    const std::string name = "p" + std::to_string(i + 1);
    unsigned y = 1, mo = 1, d = 1, h = 0, mi = 0, s = 0;
    switch (v.kind) {
      case kSqlBindInt:
        cmd.addParam(name.c_str(), KTDBIGINT, nullptr, nullptr, 0)->setVal(v.integer);
        break;
      case kSqlBindDouble:
        cmd.addParam(name.c_str(), KTDDOUBLE, nullptr, nullptr, 0)->setVal(v.real);
        break;
      case kSqlBindDecimal: {
        Numeric96_t n;
        numericParse(&n, v.text.c_str());
        cmd.addParam(name.c_str(), KTDNUMERIC, nullptr, nullptr, 0)->setVal(n);
        break;
      }
      case kSqlBindText: {
        const auto length = static_cast<int32_t>(v.text.size() + 1);  // with the terminator
        cmd.addParam(name.c_str(), KTDLPSTR, nullptr, nullptr, length)->setVal(v.text.c_str());
        break;
      }
      case kSqlBindDate:
        std::sscanf(v.text.c_str(), "%u-%u-%u", &y, &mo, &d);
        cmd.addParam(name.c_str(), KTDDATE, nullptr, nullptr, 0)
            ->setVal(
                bdate{static_cast<uint8_t>(d), static_cast<uint8_t>(mo), static_cast<uint16_t>(y)});
        break;
      case kSqlBindTimestamp:
        std::sscanf(v.text.c_str(), "%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &s);
        cmd.addParam(name.c_str(), KTDTIMESTAMP, nullptr, nullptr, 0)
            ->setVal(btimestamp{
                {static_cast<uint8_t>(d), static_cast<uint8_t>(mo), static_cast<uint16_t>(y)},
                {0, static_cast<uint8_t>(s), static_cast<uint8_t>(mi), static_cast<uint8_t>(h)}});
        break;
    }
  }
}
