#include "protocollog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <ctime>
#include <stdexcept>

#include "files/fsname.h"
#include "files/fssysname.h"
#include "money/cp866lit.h"

namespace {

int logFd = -1;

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

void ProtocolLog::open(const std::string& path) {
  close();
  logFd = ::open(fsToSysName(path.c_str()).c_str(),
                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (logFd < 0)
    throw std::runtime_error(cp866Lit("Ошибка открытия файла протокола path: ").data() + path);
}

void ProtocolLog::close() {
  if (logFd >= 0) ::close(logFd);
  logFd = -1;
}

bool ProtocolLog::isOpen() { return logFd >= 0; }

void ProtocolLog::writeLine(const char* text) {
  if (logFd < 0) throw std::runtime_error(cp866Lit("Файл протокола не открыт").data());
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  char stamp[80];
  strftime(stamp, sizeof stamp, "%H:%M:%S %d-%m-%Y", &local);
  std::string line = formatted("%s %s", stamp, text);
  line += "\r\n";
  // A failed write is not reported: the protocol is a by-product of the run.
  [[maybe_unused]] ssize_t written = ::write(logFd, line.data(), line.size());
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
