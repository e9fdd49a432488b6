// The server version and the INHERIT grant that servers from version 12
// on need before the distribution's package may run with the user's
// rights.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "ansitext.h"
#include "parmdb.h"
#include "protocol.h"
#include "registryrun.h"
#include "runargs.h"

namespace {

constexpr size_t kMaxVersionPieces = 50;
constexpr int kInheritVersion = 12;

// A piece's leading decimal digits; 0 without any, INT_MAX past it.
int pieceNumber(const std::string& piece) {
  long long n = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') break;
    n = std::min<long long>(n * 10 + (c - '0'), INT_MAX);
  }
  return static_cast<int>(n);
}

// The grant or the revoke when the server needs it.
void inherit(const char* heading, const std::string& statement, const char* failure) {
  std::vector<int> version;
  if (!GetServerVersion(version) || version.empty()) {
    ProtocolLine();
    ProtocolLine(AnsiText("Ошибка получения версии оракл"));
    ProtocolLine();
    return;
  }
  if (version[0] < kInheritVersion) return;
  ProtocolLine(AnsiText(heading));
  if (!ExecSql(statement.c_str(), nullptr, true)) ProtocolLine(AnsiText(failure));
}

}  // namespace

int GetServerVersion(std::vector<int>& numbers) {
  numbers.clear();
  CDBResultSet rows;
  if (!ExecSql("select version from v$instance", &rows, false) || rows.size() != 1) return 0;
  const std::string text = CellText(rows[0], 1);
  if (text.empty()) return 1;
  if (text.back() == '.') return 0;
  size_t start = 0;
  for (;;) {
    if (numbers.size() == kMaxVersionPieces) return numbers.clear(), 0;
    const size_t dot = text.find('.', start);
    numbers.push_back(pieceNumber(text.substr(start, dot - start)));
    if (dot == std::string::npos) return 1;
    start = dot + 1;
  }
}

void GrantInherit() {
  const RunArgs& a = Args();
  inherit("Назначение привилегий INHERIT",
          FormatText("GRANT INHERIT PRIVILEGES ON USER %s TO %s", a.user, a.dist),
          "Ошибка назначения привилегии INHERIT");
}

void RevokeInherit() {
  const RunArgs& a = Args();
  inherit("Снятие привилегий INHERIT",
          FormatText("REVOKE INHERIT PRIVILEGES ON USER %s FROM %s", a.user, a.dist),
          "Ошибка cнятия привилегии INHERIT");
}
