#include "scriptclient.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "scriptrunner.h"

namespace {

bool isProgram(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Writes all of text; false when the reader went away.  SIGPIPE is held
// back on this thread meanwhile, so a client that ends early does not end
// the caller's process; one that was raised is taken back before the mask
// is restored.
bool writeAll(int fd, const std::string& text) {
  sigset_t pipeSignal, saved;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &saved);
  size_t done = 0;
  bool broken = false;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken = true;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (broken && errno == EPIPE) {
    const timespec now{};
    while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return !broken;
}

// The child's side: a session of its own, the working folder, the pipe as
// standard input and the null device as its output.  Only calls that are
// safe after fork.
[[noreturn]] void becomeClient(const char* program, char* const argv[], const char* folder,
                               int input) {
  ::setsid();
  int null = ::open("/dev/null", O_WRONLY);
  if (null < 0 || ::chdir(folder) != 0 || ::dup2(input, 0) < 0 || ::dup2(null, 1) < 0 ||
      ::dup2(null, 2) < 0)
    ::_exit(127);
  ::execv(program, argv);
  ::_exit(127);
}

ScriptClientOutcome runSqlPlus(const std::string& program, const ScriptClientCall& call) {
  ScriptClientOutcome outcome;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {ScriptClientEnd::kNotStarted, 0};
  char name[] = "sqlplus", silent[] = "-S", nolog[] = "/nolog";
  char* const argv[] = {name, silent, nolog, nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) becomeClient(program.c_str(), argv, call.folder, pipeFds[0]);
  ::close(pipeFds[0]);
  if (pid < 0) {
    ::close(pipeFds[1]);
    return {ScriptClientEnd::kNotStarted, 0};
  }
  std::string input;
  input.reserve(std::strlen(call.user) + std::strlen(call.password) + std::strlen(call.connect) +
                call.script.size() + 64);
  // No '&' of the password or the connect string is taken for a
  // substitution variable, which would make the client read the next line
  // as its value.
  input.append("SET DEFINE OFF\nCONNECT ").append(call.user).append("/\"").append(call.password);
  input.append("\"@").append(call.connect).append("\nSET DEFINE ON\n@").append(call.script);
  input.append("\n");
  writeAll(pipeFds[1], input);
  explicit_bzero(input.data(), input.size());
  ::close(pipeFds[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return {ScriptClientEnd::kNotStarted, 0};
  if (WIFSIGNALED(status)) outcome = {ScriptClientEnd::kKilled, WTERMSIG(status)};
  return outcome;
}

}  // namespace

std::string FindSqlPlus() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == rest.npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate(dir);
    candidate += "/sqlplus";
    if (isProgram(candidate)) return candidate;
  }
  return {};
}

ScriptClientOutcome RunScriptClient(const ScriptClientCall& call) {
  const std::string sqlplus = FindSqlPlus();
  if (!sqlplus.empty()) return runSqlPlus(sqlplus, call);
  return RunBuiltinScript(call) ? ScriptClientOutcome{}
                                : ScriptClientOutcome{ScriptClientEnd::kNotStarted, 0};
}
