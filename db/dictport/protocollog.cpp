#include "protocollog.h"

#include <errno.h>
#include <unistd.h>

#include <cstdarg>
#include <ctime>
#include <stdexcept>
#include <string_view>

#include "files/fsname.h"
#include "files/fssysname.h"
#include "money/cp866lit.h"
#include "os/osfile.h"

namespace {

int logFd = -1;
bool writeFailed = false;

std::string vformat(const char* format, va_list args) {
  char buffer[1024];
  vsnprintf(buffer, sizeof buffer, format, args);
  return buffer;
}

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  return text;
}

}  // namespace

std::string protocolPathFor(const std::string& xmlPath, const std::string& fileName,
                            bool directoryMode) {
  std::string dir = xmlPath;
  if (!directoryMode) fsSplitPath(xmlPath.c_str(), &dir, nullptr, nullptr);
  return fsMakePath(dir.c_str(), fileName.c_str(), nullptr);
}

// The protocol is made as a new file beside the old one and renamed over it
// (osfile.h): whatever had the name before is replaced as a name.
void ProtocolLog::open(const std::string& path) {
  close();
  logFd = osCreateReplacing(fsToSysName(path.c_str()));
  writeFailed = false;
  if (logFd < 0)
    throw std::runtime_error(cp866Lit("Ошибка открытия файла протокола path: ").data() + path);
}

void ProtocolLog::close() {
  if (logFd >= 0 && ::close(logFd) != 0) writeFailed = true;
  logFd = -1;
}

bool ProtocolLog::failed() { return writeFailed; }

bool ProtocolLog::isOpen() { return logFd >= 0; }

void ProtocolLog::writeLine(const char* text) {
  if (logFd < 0) throw std::runtime_error(cp866Lit("Файл протокола не открыт").data());
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  char stamp[80];
  strftime(stamp, sizeof stamp, "%H:%M:%S %d-%m-%Y", &local);
  // A text's own line ends (a driver's message may hold several lines)
  // become continuation lines, stamped and indented.
  std::string line;
  std::string_view rest = text;
  bool first = true;
  while (first || !rest.empty()) {
    size_t end = rest.find_first_of("\r\n");
    std::string piece(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    while (!rest.empty() && (rest[0] == '\r' || rest[0] == '\n')) rest.remove_prefix(1);
    line += formatted(first ? "%s %s" : "%s     %s", stamp, piece.c_str());
    line += "\r\n";
    first = false;
  }
  // A failed write (a full disk) does not stop the run: the run ends with
  // it as its error.
  size_t done = 0;
  while (!writeFailed && done < line.size()) {
    ssize_t n = ::write(logFd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) writeFailed = true;
    if (n > 0) done += size_t(n);
  }
}

void ProtocolLog::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  writeLine(text.c_str());
}

void ProtocolLog::tableStarted(const std::string& table) {
  printf(cp866Lit("Экспорт таблицы: %s...").data(), table.c_str());
}

void ProtocolLog::tableDone(const std::string& table) {
  printf(cp866Lit("Экспорт таблицы: %s завершен.").data(), table.c_str());
}

void ProtocolLog::tableFailed(const std::string& table, const std::string& message) {
  printf(cp866Lit("*** ERROR Экспорт таблицы: %s завершен с ошибкой: %s").data(), table.c_str(),
         message.c_str());
}
