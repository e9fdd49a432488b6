/*
 * Holds a single output stream for the whole process and sends protocol text through it.
 * OpenProtocol sets the stream and CloseProtocol resets it to null, the state the writers test for
 * first. Opening again closes the earlier stream, so a failed open leaves the protocol closed, not
 * still tied to the old file.
 */
#include "protocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "os/osfile.h"

namespace {

FILE* protocolFile = nullptr;

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name.starts_with('/') ? name.substr(1) : name;
  return path;
}

bool OpenProtocol(const std::string& path) {
  CloseProtocol();
  // A FIFO, a device or a folder of that name is no protocol to replace.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
  const int fd = osCreateReplacing(path);
  if (fd < 0) return false;
  protocolFile = ::fdopen(fd, "w");
  // A failed fdopen leaves the descriptor with the caller; after a successful one fclose closes
  // it.
  if (!protocolFile) ::close(fd);
  return protocolFile != nullptr;
}

void CloseProtocol() {
  if (protocolFile) std::fclose(protocolFile);
  protocolFile = nullptr;
}

bool ProtocolIsOpen() { return protocolFile != nullptr; }

void ProtocolWrite(std::string_view bytes) {
  if (protocolFile && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), protocolFile);
}

void ProtocolLine(std::string_view bytes) {
  ProtocolWrite(bytes);
  ProtocolWrite("\n");
}

void ProtocolFlush() {
  if (protocolFile) std::fflush(protocolFile);
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // This pass only measures, and it uses up args, so the writing pass needs its own copy. A
  // negative n (a formatting error) gives an empty string.
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}
