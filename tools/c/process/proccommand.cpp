// Running a command text with its redirections, around the console
// hand-over.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/conhandover.h"
#include "core/ktexception.h"
#include "files/fssysname.h"
#include "process/process.h"

namespace {

// The file name after position at (leading blanks skipped) up to the first
// of stops; trailing blanks go as well.
std::string nameAfter(const std::string& text, size_t at, const char* stops) {
  size_t start = text.find_first_not_of(' ', at);
  if (start == std::string::npos) return "";
  size_t end = text.find_first_of(stops, start);
  std::string name = text.substr(start, end == std::string::npos ? end : end - start);
  size_t last = name.find_last_not_of(" \t");
  return last == std::string::npos ? "" : name.substr(0, last + 1);
}

// Answers -1 both when the name cannot be converted and when open fails, so the caller has one
// test for no descriptor.
int openName(const std::string& name, int flags) {
  try {
    return open(fsToSysName(name.c_str()).c_str(), flags | O_CLOEXEC, 0666);
  } catch (const KTException&) {
    return -1;
  }
}

void showLine(const std::string& text) {
  try {
    std::string line = fsToSysText(text.c_str()) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  } catch (const KTException&) {
    std::fputs("\n", stdout);
  }
  // Flushed now because a child on the same console writes to the descriptor directly; text left
  // in the stdio buffer could appear after its output.
  std::fflush(stdout);
}

}  // namespace

int procRunCommand(const char* program, const char* args, const char* command, const char* footer,
                   const void*, int outFd, TUniFile* outFile) {
  std::string text = command ? command : "";
  int inFd = -1, redirectFd = -1;
  size_t lt = text.find('<');
  if (lt != std::string::npos) {
    std::string name = nameAfter(text, lt + 1, ">");
    if (!name.empty()) inFd = openName(name, O_RDONLY);
  }
  size_t gt = text.find('>');
  if (outFd < 0 && !outFile && gt != std::string::npos) {
    // For "dir >> log.txt" gt is 4 and text[5] is the second mark, so the name is read from
    // position 6 and gives log.txt.
    bool append = gt + 1 < text.size() && text[gt + 1] == '>';
    std::string name = nameAfter(text, gt + (append ? 2 : 1), "<");
    if (!name.empty())
      redirectFd = openName(name, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
    outFd = redirectFd;
  }
  // An empty command still counts as shown and prints a blank line, since text[0] of an empty
  // string is the null character; a null command prints nothing.
  bool shown = command && text[0] != '<' && text[0] != '>';

  // The console stays suspended across the command line, the run and the footer's wait, until
  // conReopen.
  conSuspend();
  if (shown) showLine(text.substr(0, text.find_first_of("<>")));
  // Matters only when output goes through the pipe; a child that shares the console writes there
  // itself.
  bool echo = command || footer;
  int result = procSpawnRedirected(program, args, outFd, inFd, echo, outFile);
  if (inFd >= 0) close(inFd);
  // outFd may hold this same descriptor, so it is closed only after the spawn has returned.
  if (redirectFd >= 0) close(redirectFd);
  if (footer) {
    showLine(footer);
    conWaitEsc();
  }
  conReopen();
  return result;
}

int procRunCommandOut(const char* program, const char* args, const char* command,
                      const char* footer, const void* reserved, int outFd) {
  return procRunCommand(program, args, command, footer, reserved, outFd, nullptr);
}

int procRunCommandPlain(const char* program, const char* args, const char* command,
                        const char* footer, const void* reserved) {
  return procRunCommand(program, args, command, footer, reserved, -1, nullptr);
}
