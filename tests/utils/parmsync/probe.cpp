// parmsync-probe: the updater's settings, database layer and reports run by
// hand or by tests, each writing "parmsync.log" as a run would and then
// copying it to standard output (CP1251 bytes).
//   parmsync-probe options DIR
//       reads DIR/parmsync.ini and writes the option block into
//       DIR/parmsync.log.
//   parmsync-probe exec CONNECT SQL [--report] [--rows]
//       executes SQL; --report asks for the error heading, --rows fetches
//       the rows and lists them after the protocol, one a line, each value
//       as "type:length:text".
//   parmsync-probe report CONNECT TABLE... [--add] [--update] [--delete]
//       [--parmdetails] [--valuedetails] [--totals]
//       the report of each table (UPDATE_PARM_LOG_RP: the change report),
//       then the totals when asked.
// exec and report log on with the user of --user and the password of the
// variable PARMSYNC_PROBE_PASSWORD, and write their protocol in a fresh
// temporary folder.  Exit status: 0 success, 1 a failed statement, 2 a
// failed connection (its text on standard output), 64 bad arguments.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "parmdb.h"
#include "protocol.h"
#include "reports.h"
#include "settings.h"

namespace {

int usage() {
  std::fputs(
      "usage: parmsync-probe options DIR\n"
      "       parmsync-probe exec CONNECT SQL [--report] [--rows] [--user USER]\n"
      "       parmsync-probe report CONNECT TABLE... [--add] [--update] [--delete]\n"
      "                      [--parmdetails] [--valuedetails] [--totals] [--user USER]\n",
      stderr);
  return 64;
}

void printFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::cout << std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::cout.flush();
}

std::string valueText(const CDBValue& value) {
  std::string text = std::to_string(value.type) + ":" + std::to_string(value.length) + ":";
  CDBRecord row;
  row.push_back(value);
  if (value.type == 5 || value.type == 3 || value.type == 4) return text + CellText(row, 1);
  static const char hex[] = "0123456789abcdef";
  for (int32_t i = 0; i < value.length; ++i) {
    const auto b = static_cast<unsigned char>(value.data[i]);
    text += hex[b >> 4];
    text += hex[b & 15];
  }
  return text;
}

struct Args {
  std::vector<std::string> words;
  std::vector<std::string> flags;
  std::string user;
  bool has(const char* flag) const {
    for (const std::string& f : flags)
      if (f == flag) return true;
    return false;
  }
};

bool parse(int argc, char** argv, Args* args) {
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--user") {
      if (++i == argc) return false;
      args->user = argv[i];
    } else if (word.starts_with("--")) {
      args->flags.push_back(word);
    } else {
      args->words.push_back(word);
    }
  }
  return true;
}

int options(const Args& args) {
  if (args.words.size() != 1) return usage();
  const std::string& folder = args.words[0];
  LoadSettings(folder);
  const std::string path = JoinPath(folder, kProtocolFileName);
  if (!OpenProtocol(path)) {
    std::perror(path.c_str());
    return 1;
  }
  WriteOptionBlock();
  CloseProtocol();
  printFile(path);
  return 0;
}

// Connects, runs work with the protocol open in a temporary folder, prints
// the protocol and cleans up.
template <typename Work>
int withConnection(const Args& args, Work work) {
  const char* password = std::getenv("PARMSYNC_PROBE_PASSWORD");
  std::string message;
  if (!ConnectDb(args.user.c_str(), password ? password : "", args.words[0].c_str(), &message)) {
    DisconnectDb();
    std::cout << message << "\n";
    return 2;
  }
  SetOemFlag(IsOemCharset());
  std::string folder = std::filesystem::temp_directory_path() / "parmsync-probe-XXXXXX";
  if (!mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    DisconnectDb();
    return 1;
  }
  const std::string path = JoinPath(folder, kProtocolFileName);
  OpenProtocol(path);
  std::string after;
  int rc = work(&after);
  CloseProtocol();
  DisconnectDb();
  printFile(path);
  std::cout << after;
  std::filesystem::remove_all(folder);
  return rc;
}

int exec(const Args& args) {
  if (args.words.size() != 2) return usage();
  return withConnection(args, [&](std::string* after) {
    CDBResultSet rows;
    const bool listRows = args.has("--rows");
    int ok = ExecSql(args.words[1].c_str(), listRows ? &rows : nullptr, args.has("--report"));
    for (const CDBRecord& row : rows) {
      for (size_t i = 0; i < row.size(); ++i) *after += (i ? " | " : "") + valueText(row[i]);
      *after += "\n";
    }
    return ok ? 0 : 1;
  });
}

int report(const Args& args) {
  if (args.words.size() < 2) return usage();
  Counters() = {};
  ParmOptions& o = Options();
  o = {};
  o.add = args.has("--add");
  o.update = args.has("--update");
  o.del = args.has("--delete");
  o.parmDetails = args.has("--parmdetails");
  o.valueDetails = args.has("--valuedetails");
  return withConnection(args, [&](std::string*) {
    for (size_t i = 1; i < args.words.size(); ++i) {
      if (args.words[i] == "UPDATE_PARM_LOG_RP")
        ReportParmUpdates();
      else
        ReportParmList(args.words[i].c_str());
    }
    if (args.has("--totals")) WriteTotals();
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  Args args;
  if (!parse(argc, argv, &args)) return usage();
  const std::string command = argv[1];
  if (command == "options") return options(args);
  if (command == "exec") return exec(args);
  if (command == "report") return report(args);
  return usage();
}
