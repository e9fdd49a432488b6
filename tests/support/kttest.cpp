/*
 * Supplies what the tests share: temporary directories, file access, throwaway PostgreSQL
 * databases, child processes with captured output, and changes to the environment or standard
 * input. Several classes take a resource in the constructor and give it back in the destructor, so
 * cleanup also happens when a test leaves early. The helpers that call outside tools go through
 * runProgram, while PgDatabase sends its statements through OdbcPlain to the server named by
 * KT_TEST_PG.
 */
#include "kttest.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "odbcplain.h"

namespace fs = std::filesystem;

namespace kttest {

namespace {

std::string tmpRoot() {
  // The first variable that is set and not empty wins; an empty TMPDIR falls through to TMP.
  for (const char* var : {"TMPDIR", "TMP", "TEMP"})
    if (const char* v = std::getenv(var); v && *v) return v;
  return "/tmp";
}

std::string exeDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

}  // namespace

TempDir::TempDir() {
  std::string tmpl = tmpRoot() + "/kttest-XXXXXX";
  // mkdtemp replaces the X characters in place, so tmpl holds the real path afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed under " + tmpRoot());
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code, remove_all reports a failure instead of throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string binDir() {
  if (const char* v = std::getenv("KT_BIN_DIR"); v && *v) return v;
  // A test binary in /b/tests gives /b/bin.
  return (fs::path(exeDir()).parent_path() / "bin").string();
}

std::string testBinDir() { return exeDir(); }

std::string sqliteConnString(const TempDir& dir, const std::string& name) {
  return "Driver=SQLite3;Database=" + dir.file(name);
}

std::string pgServerConnString() {
  const char* v = std::getenv("KT_TEST_PG");
  return v ? v : "";
}

PgDatabase::PgDatabase(const std::string& tag) {
  static std::atomic<int> serial{0};
  std::string server = pgServerConnString();
  // Without a server both strings stay empty, and the destructor then has nothing to drop.
  if (server.empty()) return;
  std::string safe;
  for (char c : tag) safe += std::isalnum(static_cast<unsigned char>(c)) ? std::tolower(c) : '_';
  // The process id separates test processes running at once, the serial separates objects within
  // one: tag "a-b" in process 50 gives kt_a_b_50_0 first.
  name_ = "kt_" + safe + "_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
  // PostgreSQL accepts an encoding other than the template's only when copying template0.
  OdbcPlain(server).exec("CREATE DATABASE " + name_ + " ENCODING 'UTF8' TEMPLATE template0");
  static const std::regex db("Database=[^;]*", std::regex::icase);
  // Only the database part is replaced, so the other settings of the server string carry over.
  conn_ = std::regex_search(server, db) ? std::regex_replace(server, db, "Database=" + name_)
                                        : server + ";Database=" + name_;
}

PgDatabase::~PgDatabase() {
  if (name_.empty()) return;
  try {
    // FORCE ends sessions still connected, which would otherwise make the drop fail.
    OdbcPlain(pgServerConnString()).exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception&) {
    // A database left behind goes with the test server's directory.
  }
}

// Runs argv[0], which must be a path because execv does not search PATH, with both output streams
// in one pipe. Returns the exit code, or 128 plus the signal number, so SIGKILL gives 137. The
// child uses 126 for a cwd it cannot enter and 127 for a program it cannot start.
int runProgram(const std::vector<std::string>& argv, std::string* out, const std::string& cwd) {
  int pipefd[2];
  // Close-on-exec keeps the pipe's own descriptors out of the new program; the copies dup2 puts on
  // 1 and 2 stay open.
  if (::pipe2(pipefd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(pipefd[1], 1);
    ::dup2(pipefd[1], 2);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  // The output is read to its end before the wait, since a child that fills the pipe would block
  // and never exit.
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = text;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

std::string iconvFromUtf8(const char* encoding, const std::string& utf8) {
  iconv_t cd = ::iconv_open(encoding, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error(std::string("no iconv for ") + encoding);
  // Room for the widest case, UTF-32: four bytes for an ASCII character, and four more for a byte
  // order mark.
  std::string out(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* o = out.data();
  size_t inLeft = utf8.size(), outLeft = out.size();
  size_t rc = ::iconv(cd, &in, &inLeft, &o, &outLeft);
  ::iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) throw std::runtime_error("iconv cannot convert the text");
  // outLeft is the unused tail, so this cuts the string to the bytes written.
  out.resize(out.size() - outLeft);
  return out;
}

std::string randomBytes(size_t n, unsigned seed) {
  // The same n and seed give the same bytes on each run.
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

std::string md5sum(const std::string& path) {
  std::string out;
  EXPECT_EQ(runProgram({"/usr/bin/md5sum", path}, &out), 0) << out;
  // An MD5 digest is 32 hex digits; the file name follows it.
  return out.substr(0, 32);
}

int sqliteShell(const std::string& connString, const std::string& sql, std::string* out) {
  const std::string key = "Database=";
  const size_t at = connString.find(key);
  if (at == std::string::npos) return -1;
  std::string db = connString.substr(at + key.size());
  // "Database=/t/a.db;X=1" gives /t/a.db. Without a semicolon, find returns npos and the whole
  // rest is kept.
  db = db.substr(0, db.find(';'));
  return runProgram({"/usr/bin/sqlite3", db, sql}, out);
}

// Keeps the loaded library whose path holds part from being unloaded.
void pinLoaded(const char* part) {
  struct Search {
    const char* part;
    std::string path;
  } search{part, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (!std::strstr(info->dlpi_name, s->part)) return 0;
        s->path = info->dlpi_name;
        // A nonzero answer ends the walk at the first match.
        return 1;
      },
      &search);
  ASSERT_FALSE(search.path.empty()) << part << " is not loaded";
  // RTLD_NOLOAD only finds a library already in the process, and RTLD_NODELETE keeps it there
  // after later dlclose calls.
  ASSERT_NE(::dlopen(search.path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE), nullptr);
}

std::string linesStartingWith(const std::string& log, const std::string& prefix) {
  std::string out;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\n', at);
    // A last line without a line break still counts, and gets one in the result.
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) out += line + "\n";
    at = end + 1;
  }
  return out;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    // Copied before the change below, since setenv may invalidate the pointer getenv returned.
    old_ = old;
    hadOld_ = true;
  }
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (hadOld_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

// The writer thread works on this through a plain pointer, so it must be joined before the state
// is destroyed.
struct FifoFeeder::State {
  std::string path, text;
  std::atomic<bool> stop{false};
  std::thread writer;
};

FifoFeeder::FifoFeeder(const std::string& path, const std::string& text)
    : state_(std::make_unique<State>()) {
  state_->path = path;
  state_->text = text;
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
  // A writer's open without waiting succeeds only once a reader has the
  // FIFO open (or waits in its open), so the text goes to that reader.  A
  // reader that went again at once leaves a broken pipe: SIGPIPE is held
  // back on this thread and goes with it.
  state_->writer = std::thread([s = state_.get()] {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!s->stop) {
      const int fd = ::open(s->path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      // A failed open is tried again until a reader appears or stop is set.
      if (fd < 0) {
        std::this_thread::yield();
        continue;
      }
      [[maybe_unused]] const ssize_t n = ::write(fd, s->text.data(), s->text.size());
      ::close(fd);
      return;
    }
  });
}

FifoFeeder::~FifoFeeder() { stop(); }

// May be called ahead of the destructor: the second call finds no joinable thread.
void FifoFeeder::stop() {
  state_->stop = true;
  if (state_->writer.joinable()) state_->writer.join();
}

// The duplicate keeps the original input open while /dev/null takes its place, so the destructor
// can put it back.
NoTerminalInput::NoTerminalInput() : saved_(::dup(STDIN_FILENO)) {
  int null = ::open("/dev/null", O_RDONLY);
  ::dup2(null, STDIN_FILENO);
  ::close(null);
}

NoTerminalInput::~NoTerminalInput() {
  ::dup2(saved_, STDIN_FILENO);
  ::close(saved_);
}

}  // namespace kttest
