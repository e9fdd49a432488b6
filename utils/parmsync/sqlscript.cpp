// The client script "tmp.sql" that runs the distribution's "parmsync.sql",
// and the scan of what it spooled.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "ansitext.h"
#include "codepage/cpgansi.h"
#include "parmdb.h"
#include "protocol.h"
#include "registryrun.h"
#include "runargs.h"
#include "scriptclient.h"
#include "scripttemp.h"

namespace {

// The script's lines are fixed; only the spool and the schema vary.
bool writeScript(const std::string& script, const std::string& spool) {
  // O_EXCL makes the open fail if the name already exists, so nothing present is overwritten; mode
  // 0600 limits the file to its owner.
  const int fd = ::open(script.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  FILE* file = ::fdopen(fd, "w");
  // Until fdopen succeeds the descriptor has to be closed here; afterwards fclose closes it.
  if (!file) return ::close(fd), false;
  const char* dist = Args().dist;
  std::fprintf(file,
               "SPOOL %s\n"
               "SET HEADING OFF\n"
               "ALTER SESSION SET CURRENT_SCHEMA = %s;\n"
               "DEFINE _DstSchema = '%s'\n"
               "SET LINESIZE 256\n"
               "SET NEWPAGE NONE\n"
               "SET TRIMSPOOL ON;\n"
               "@parmsync.sql\n"
               "exit;\n",
               spool.c_str(), dist, dist);
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, still gives
  // false.
  return std::fclose(file) == 0;
}

}  // namespace

// Copies the spool to the protocol, counts the pieces that hold an error mark and deletes the
// file. A line longer than 259 characters arrives in several pieces and may count more than once;
// the caller only asks whether the count is zero.
bool ScanScriptLog(const std::string& spool, int* errorLines) {
  *errorLines = 0;
  FILE* file = std::fopen(spool.c_str(), "r");
  if (!file) return false;
  char piece[260];
  bool lineOpen = false;
  while (std::fgets(piece, sizeof piece, file)) {
    // Also keeps n above zero, which piece[n - 1] below depends on.
    if (piece[0] == '\n' || piece[0] == '\0') continue;
    const size_t n = std::strlen(piece);
    if (OemFlag()) cpgOemToCharBuf(piece, piece, n);
    if (std::strstr(piece, "ORA-") || std::strstr(piece, "SP2-")) ++*errorLines;
    ProtocolWrite({piece, n});
    lineOpen = piece[n - 1] != '\n';
  }
  // A last line without its line break still ends before the protocol goes on.
  if (lineOpen) ProtocolLine();
  std::fclose(file);
  std::remove(spool.c_str());
  ProtocolFlush();
  return true;
}

// Gives 1 only if the client ended by itself, left a spool and no error mark was found in it. The
// folder goes with dir on each return.
int RunSqlScript() {
  CScriptTempDir dir;
  if (!dir.ok()) return 0;
  const std::string script = dir.file("tmp.sql"), spool = dir.file("tmp.log");
  if (!writeScript(script, spool)) return 0;
  const RunArgs& a = Args();
  const ScriptClientOutcome outcome =
      RunScriptClient({a.user, a.password, a.connect, a.scriptFolder, script});
  std::remove(script.c_str());
  if (outcome.end == ScriptClientEnd::kNotStarted) {
    ProtocolLine(AnsiText("Не удалось запустить клиент Oracle"));
    return 0;
  }
  int errorLines = 0;
  // Scanned before the signal check, so whatever a killed client had spooled still reaches the
  // protocol.
  const bool spooled = ScanScriptLog(spool, &errorLines);
  if (outcome.end == ScriptClientEnd::kKilled) {
    ProtocolLine(FormatText(AnsiText("Клиент Oracle прерван сигналом %d").c_str(), outcome.signal));
    return 0;
  }
  if (!spooled) {
    ProtocolLine(AnsiText("Клиент Oracle не создал файл вывода скрипта"));
    return 0;
  }
  return errorLines == 0 ? 1 : 0;
}
