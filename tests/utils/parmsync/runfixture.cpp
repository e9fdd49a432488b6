/*
 * Runs the registry update inside the test process and gives back its exit value and what it
 * printed. RunFolders sets the temporary-folder variables and hands the arguments to
 * updateRegistry(), which looks up the library's entry point, sends both output descriptors to
 * files, makes the call and reads the files back. FakeSqlPlus works through the environment: it
 * puts a Python script ahead on PATH and passes it a mode and a record folder, from which
 * recorded() later reads. A RunFolders object replaces PATH outright, so a FakeSqlPlus has to be
 * constructed after it to be found.
 */
#include "runfixture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace parmtest {

namespace {

// The interpreter is given by its full path, so the fake starts even when PATH leads to nothing
// else. Records are kept before the mode is acted on, so a run that ends by "signal" or waits in
// "block" still leaves them. The HOST lines run before the password search, so files they create
// are searched too.
const char kFakeSqlPlus[] = R"PY(#!/usr/bin/python3
import os, re, subprocess, sys
rec = os.environ['FAKE_SQLPLUS_RECORD']
def keep(name, text):
    with open(os.path.join(rec, name), 'w') as f:
        f.write(text)
stdin = sys.stdin.read()
keep('argv', ' '.join(sys.argv[1:]))
keep('stdin', stdin)
keep('cwd', os.getcwd())
keep('session', 'leader' if os.getsid(0) == os.getpid() else 'member')
keep('stdout', os.readlink('/proc/self/fd/1'))
# Like the client, a HOST line of its input or of the script it runs starts
# a shell; a CR ends a line as well as an LF.
def host(text):
    for line in re.split(r'\r\n|\r|\n', text):
        if re.match(r'\s*HOST\s', line, re.I):
            subprocess.run(line.split(None, 1)[1], shell=True)
lines = re.split(r'\r\n|\r|\n', stdin)
script = next((line[1:] for line in lines if line.startswith('@')), '')
text = open(script).read() if script and os.path.isfile(script) else ''
keep('script', text)
host(stdin)
host(text)
connect = re.search(r'CONNECT [^/]*/"([^"]*)"@', stdin)
password = connect.group(1).encode() if connect else b'\0'
found = []
for top in filter(None, os.environ.get('FAKE_SQLPLUS_SEARCH', '').split(':')):
    for folder, _, files in os.walk(top):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, 'rb') as f:
                if password in f.read():
                    found.append(path)
keep('found', '\n'.join(found))
mode = os.environ['FAKE_SQLPLUS_MODE']
if mode == 'signal':
    os.kill(os.getpid(), 9)
if mode == 'spool':
    spool = re.match(r'SPOOL (.*)\n', text)
    if spool:
        with open(spool.group(1), 'w') as f:
            f.write(os.environ.get('FAKE_SQLPLUS_SPOOL', ''))
if mode == 'block':
    gate = os.path.join(rec, 'gate')
    with open(gate + '.in', 'w') as f:
        f.write('r')
    with open(gate + '.out') as f:
        f.read(1)
)PY";

// A descriptor sent to a file for the life of the object.
class CaughtFd {
 public:
  CaughtFd(int fd, const std::string& path) : fd_(fd), path_(path) {
    // Text already buffered belongs to the old target; unflushed, it would land in the caught
    // file.
    std::fflush(nullptr);
    saved_ = ::dup(fd);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, fd);
    ::close(file);
  }
  // Puts the descriptor back and returns the caught text. No destructor does this, so each object
  // needs exactly one call.
  std::string release() {
    // Must come before the descriptor is restored, or text still buffered would miss the file.
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    return kttest::readFile(path_);
  }

 private:
  int fd_, saved_;
  std::string path_;
};

}  // namespace

// The static initializer runs once, so a failed load is remembered as null and later calls don't
// try again.
UpdateRegistryFn updateRegistryEntry() {
  static UpdateRegistryFn entry = [] {
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a run.
    void* lib = ::dlopen(KT_PARMSYNC_LIB, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib, nullptr) << ::dlerror();
    return lib ? reinterpret_cast<UpdateRegistryFn>(::dlsym(lib, "UpdateRegistry")) : nullptr;
  }();
  return entry;
}

RegistryResult updateRegistry(const RegistryArgs& a) {
  kttest::TempDir caught;
  RegistryResult r;
  // Looked up before the descriptors are redirected, so a load failure is reported on the real
  // output. A null entry returns the defaults: result -1 and empty texts.
  UpdateRegistryFn entry = updateRegistryEntry();
  if (!entry) return r;
  CaughtFd out(STDOUT_FILENO, caught.file("out")), err(STDERR_FILENO, caught.file("err"));
  r.result = entry(a.user.c_str(), a.password.c_str(), a.connect.c_str(), a.target.c_str(),
                   a.scriptFolder.c_str(), a.workFolder.c_str(), a.dist.c_str());
  r.out = out.release();
  r.err = err.release();
  return r;
}

// emptyBin_ is declared before path_, so its folder exists when PATH is pointed at it.
RunFolders::RunFolders() : path_("PATH", emptyBin_.path().c_str()) {}

RegistryResult RunFolders::run(const RegistryArgs& args) const {
  kttest::ScopedEnv tmp("TMP", nullptr), temp("TEMP", nullptr);
  kttest::ScopedEnv tmpdir("TMPDIR", temp_.path().c_str());
  return updateRegistry(args);
}

RegistryResult RunFolders::run(const RegistryArgs& args, const std::string& tmp) const {
  // TMPDIR stays set to temp_ below, so a test can tell which of the two folders a run picked.
  kttest::ScopedEnv first("TMP", tmp.c_str()), temp("TEMP", nullptr);
  kttest::ScopedEnv tmpdir("TMPDIR", temp_.path().c_str());
  return updateRegistry(args);
}

RegistryArgs RunFolders::args(const std::string& connect) const {
  RegistryArgs a;
  a.connect = connect;
  a.scriptFolder = scripts_.path();
  a.workFolder = work_.path();
  return a;
}

void RunFolders::settings(const std::string& text) const {
  kttest::writeFile(work_.file("parmsync.ini"), text);
}

void RunFolders::script(const std::string& text) const {
  kttest::writeFile(scripts_.file("parmsync.sql"), text);
}

bool RunFolders::hasProtocol() const { return std::filesystem::exists(work_.file("parmsync.log")); }

std::string RunFolders::protocol() const { return kttest::readFile(work_.file("parmsync.log")); }

std::string listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // The directory iterator gives no fixed order; sorting makes the text comparable, so files b and
  // a give "a\nb\n". An empty folder gives "".
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& name : names) out += name + "\n";
  return out;
}

FakeSqlPlus::FakeSqlPlus(const std::string& mode, const std::string& spoolText) {
  const std::string program = bin_.file("sqlplus");
  kttest::writeFile(program, kFakeSqlPlus);
  ::chmod(program.c_str(), 0755);
  // Read before PATH is replaced, so the earlier search path stays behind the fake's folder.
  const char* path = std::getenv("PATH");
  const std::string withFake = bin_.path() + ":" + (path ? path : "");
  path_ = std::make_unique<kttest::ScopedEnv>("PATH", withFake.c_str());
  recordEnv_ = std::make_unique<kttest::ScopedEnv>("FAKE_SQLPLUS_RECORD", record_.path().c_str());
  mode_ = std::make_unique<kttest::ScopedEnv>("FAKE_SQLPLUS_MODE", mode.c_str());
  spool_ = std::make_unique<kttest::ScopedEnv>("FAKE_SQLPLUS_SPOOL", spoolText.c_str());
  // The FIFOs must exist before the run: opening a missing ".in" for writing would create a plain
  // file and wait for nobody.
  if (mode == "block") {
    ::mkfifo((gate() + ".in").c_str(), 0600);
    ::mkfifo((gate() + ".out").c_str(), 0600);
  }
}

// Call it before the run, since the fake reads the variable when it starts.
void FakeSqlPlus::search(const std::string& folders) {
  search_ = std::make_unique<kttest::ScopedEnv>("FAKE_SQLPLUS_SEARCH", folders.c_str());
}

std::string FakeSqlPlus::recorded(const std::string& name) const {
  try {
    return kttest::readFile(record_.file(name));
  } catch (const std::exception&) {
    // Tells a record that was never written from an empty one, such as "script" when the input has
    // no line starting with '@'.
    return "<none>";
  }
}

}  // namespace parmtest
