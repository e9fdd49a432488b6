// Text documents over files of 1 and 100 MB (lines of 98 characters and
// CR LF), each beside the plain system calls that do the same work: opening
// (which reads nothing), reading through in 2,048-byte reads, saving after
// one edit in the middle, and the memory a document takes over many
// scattered inserts; and keys through an editor window at 1 MB and at the
// middle of 100 MB.  The files and the temp folder lie under the build
// tree, beside this program, in "editor-data".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "con/conopen.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"
#include "edit/doc/docsearch.h"
#include "edit/doc/textdoc.h"
#include "edit/win/editwin.h"
#include "edit/win/edwkeys.h"

namespace {

std::string dataDir;
int spills = 0;

std::string readWhole(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  std::fclose(f);
  return out;
}

std::string dataFile(int megabytes) { return dataDir + "/" + std::to_string(megabytes) + "mb.txt"; }

// 10,000 lines a megabyte, made once and kept for later runs.
void makeFile(int megabytes) {
  const std::string path = dataFile(megabytes);
  struct stat st;
  const off_t size = off_t{megabytes} * 1000000;
  if (::stat(path.c_str(), &st) == 0 && st.st_size == size) return;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::string line(98, ' ');
  for (int i = 0; i < megabytes * 10000; ++i) {
    std::snprintf(line.data(), line.size(), "%09d", i);
    line[9] = ' ';
    for (int k = 10; k < 98; ++k) line[k] = static_cast<char>('a' + (i + k) % 26);
    std::fwrite(line.data(), 1, line.size(), f);
    std::fwrite("\r\n", 1, 2, f);
  }
  std::fclose(f);
}

void BM_DocOpen(benchmark::State& state) {
  const std::string path = dataFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TextDoc* doc = docOpen(path.c_str(), 16384, 2048, 0);
    benchmark::DoNotOptimize(doc);
    docFree(doc);
  }
}
BENCHMARK(BM_DocOpen)->Arg(1)->Arg(100);

// The peer of opening: what a program does that only looks at the file.
void BM_RawOpenStat(benchmark::State& state) {
  const std::string path = dataFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st;
    benchmark::DoNotOptimize(::fstat(fd, &st));
    ::close(fd);
  }
}
BENCHMARK(BM_RawOpenStat)->Arg(1)->Arg(100);

void BM_DocReadThrough(benchmark::State& state) {
  const std::string path = dataFile(100);
  TextDoc* doc = docOpen(path.c_str(), 16384, 2048, 0);
  char buf[2048];
  for (auto _ : state) {
    docSeek(doc, 0);
    int64_t total = 0;
    for (int32_t n; (n = docRead(doc, buf, sizeof buf)) > 0;) total += n;
    if (total != docLength(doc)) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(state.iterations() * int64_t{docLength(doc)});
  docFree(doc);
}
BENCHMARK(BM_DocReadThrough)->Unit(benchmark::kMillisecond);

void BM_RawReadThrough(benchmark::State& state) {
  const std::string path = dataFile(100);
  char buf[2048];
  int64_t total = 0;
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    total = 0;
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) total += n;
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_RawReadThrough)->Unit(benchmark::kMillisecond);

// One byte typed in the middle, then the whole file saved.
void BM_DocSaveOneEdit(benchmark::State& state) {
  const std::string path = dataFile(100);
  for (auto _ : state) {
    TextDoc* doc = docOpen(path.c_str(), 16384, 2048, 0);
    docSeek(doc, docLength(doc) / 2);
    docStoreInsert(doc, "x", 1);
    if (docSave(doc, 0) != 0) state.SkipWithError("save failed");
    docFree(doc);
  }
}
BENCHMARK(BM_DocSaveOneEdit)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer of saving: the file read and written to another with stdio, put
// on disk once.
void BM_RawCopyFsync(benchmark::State& state) {
  const std::string path = dataFile(100), copy = dataDir + "/copy.txt";
  std::vector<char> buf(65536);
  for (auto _ : state) {
    const int in = ::open(path.c_str(), O_RDONLY);
    FILE* out = std::fopen(copy.c_str(), "wb");
    for (ssize_t n; (n = ::read(in, buf.data(), buf.size())) > 0;)
      std::fwrite(buf.data(), 1, static_cast<size_t>(n), out);
    std::fflush(out);
    ::fsync(::fileno(out));
    std::fclose(out);
    ::close(in);
  }
  ::unlink(copy.c_str());
}
BENCHMARK(BM_RawCopyFsync)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 inserts at random places in a child process of its own: its peak
// resident size, the swap file's size at the end and the number of spills.
void BM_DocScatteredInserts(benchmark::State& state) {
  const std::string path = dataFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) state.SkipWithError("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
      TextDoc* doc = docOpen(path.c_str(), 16384, 2048, 0);
      doc->notify = [](TextDoc* d, int code, void* arg) {
        if (code == kDocTableFull) ++spills;
        return docStdProc(d, code, arg);
      };
      std::mt19937 rng(1);
      int64_t figures[3] = {0, 0, 0};
      for (int i = 0; i < 1000; ++i) {
        docSeek(doc, static_cast<int32_t>(rng() % static_cast<uint32_t>(docLength(doc))));
        docStoreInsert(doc, "ins", 3);
      }
      figures[2] = spills;
      struct rusage ru;
      ::getrusage(RUSAGE_SELF, &ru);
      struct stat st;
      figures[0] = ru.ru_maxrss;
      figures[1] = doc->swapFd >= 0 && ::fstat(doc->swapFd, &st) == 0 ? st.st_size : 0;
      (void)!::write(fds[1], figures, sizeof figures);
      docFree(doc);
      ::_exit(0);
    }
    ::close(fds[1]);
    int64_t figures[3] = {0, 0, 0};
    (void)!::read(fds[0], figures, sizeof figures);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    state.counters["peak_rss_kb"] = static_cast<double>(figures[0]);
    state.counters["swap_bytes"] = static_cast<double>(figures[1]);
    state.counters["spills"] = static_cast<double>(figures[2]);
  }
}
BENCHMARK(BM_DocScatteredInserts)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

// Ctrl+End: the cursor to the last line of a document that has not counted
// its lines yet.
void BM_DocGotoEnd(benchmark::State& state) {
  const std::string path = dataFile(100);
  for (auto _ : state) {
    state.PauseTiming();
    TextDoc* doc = docOpen(path.c_str(), 16384, 2048, 0);
    state.ResumeTiming();
    docGoto(doc, INT_MAX, 0);
    state.PauseTiming();
    state.counters["lines"] = doc->lineCount + 1;
    docFree(doc);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DocGotoEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FgetsCountLines(benchmark::State& state) {
  const std::string path = dataFile(100);
  char line[4096];
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    int64_t lines = 0;
    while (std::fgets(line, sizeof line, f)) ++lines;
    std::fclose(f);
    state.counters["lines"] = static_cast<double>(lines);
  }
}
BENCHMARK(BM_FgetsCountLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// After Ctrl+End the middle line: the walk starts at the nearest anchor.
void BM_DocGotoMiddleAfterEnd(benchmark::State& state) {
  const std::string path = dataFile(100);
  for (auto _ : state) {
    state.PauseTiming();
    TextDoc* doc = docOpen(path.c_str(), 16384, 2048, 0);
    docGoto(doc, INT_MAX, 0);
    state.ResumeTiming();
    docGoto(doc, doc->lineCount / 2, 0);
    state.PauseTiming();
    docFree(doc);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DocGotoMiddleAfterEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

// One byte typed at the middle line with the undo journal on, a thousand
// times in a row (the inline piece takes them without a spill).
void BM_DocTypeMiddle(benchmark::State& state) {
  const std::string path = dataFile(static_cast<int>(state.range(0)));
  TextDoc* doc = docOpen(path.c_str(), 16384, 2048, 0);
  docNewJournal(doc, true);
  docGoto(doc, static_cast<int32_t>(state.range(0)) * 5000, 10);
  for (auto _ : state) docInsertText(doc, "x", 1);
  state.counters["journal_records"] =
      static_cast<double>(docLength(doc->journal) / kJournalRecord - 1);
  docFree(doc);
}
BENCHMARK(BM_DocTypeMiddle)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// The peer of typing: the whole text in one string, one byte inserted at
// the same offset.
void BM_StringInsertMiddle(benchmark::State& state) {
  std::string text(static_cast<size_t>(state.range(0)) * 1000000, 'a');
  const size_t at = text.size() / 2;
  for (auto _ : state) text.insert(at, 1, 'x');
  benchmark::DoNotOptimize(text.data());
}
BENCHMARK(BM_StringInsertMiddle)->Arg(100)->Unit(benchmark::kMicrosecond)->Iterations(50);

// An editable window over the whole of an 80x25 headless screen, its cursor
// on the middle line of the file.
struct WindowAtMiddle {
  EditWindow* w = nullptr;
  explicit WindowAtMiddle(int megabytes) {
    ::setenv("KTCON", "headless:80x25", 1);
    ::unsetenv("KTCON_DUMP");
    conOpen(-1);
    w = edwCreate(0, 0, 80, 25, dataFile(megabytes).c_str(), kEdwCreateEditable);
    if (!w) return;
    edwActivate(w, true);
    edwGotoPos(w, megabytes * 5000, 10, 0, 3);
  }
  ~WindowAtMiddle() {
    if (w) edwFree(w);
    conClose();
  }
};

// One key typed through the key entry: the edit guard, the insert with its
// journal record, the row drawn again and the cursor placed.
void BM_WinTypeKey(benchmark::State& state) {
  WindowAtMiddle at(static_cast<int>(state.range(0)));
  if (!at.w) state.SkipWithError("no window");
  for (auto _ : state) edwHandleKey(at.w, 'x', 0);
}
BENCHMARK(BM_WinTypeKey)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// PgDn through the key entry: the view and the cursor a page down, every
// row drawn.
void BM_WinPgDn(benchmark::State& state) {
  WindowAtMiddle at(static_cast<int>(state.range(0)));
  if (!at.w) state.SkipWithError("no window");
  for (auto _ : state) edwHandleKey(at.w, kEdwPgDn, 0);
}
BENCHMARK(BM_WinPgDn)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond)->Iterations(150);

// A child process run to its end: its argument vector, standard output to
// a file (or /dev/null).
void runChild(const std::vector<std::string>& args, const std::string& out) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// An 8-byte pattern the files never hold (their letters always ascend).
constexpr const char* kAbsent = "ZYXWVUTS";

// The search and its peer walk the same files of 10 and 100 MB.
void searchedSizes(benchmark::internal::Benchmark* b) {
  b->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}

// A search from the top for an absent pattern, letter case ignored.
void BM_DocFindAbsent(benchmark::State& state) {
  const std::string path = dataFile(static_cast<int>(state.range(0)));
  TextDoc* doc = docOpen(path.c_str(), 16384, 2048, 0);
  for (auto _ : state) {
    docGoto(doc, 0, 0);
    if (docFindText(doc, kAbsent, 0, kWalkBlock | kWalkFromStart, 0)) state.SkipWithError("found");
  }
  state.SetBytesProcessed(state.iterations() * int64_t{docLength(doc)});
  docFree(doc);
}
BENCHMARK(BM_DocFindAbsent)->Apply(searchedSizes);

// The peer: GNU sed printing the lines that match, case ignored, as a
// child process.
void BM_SedFindAbsent(benchmark::State& state) {
  const std::string path = dataFile(static_cast<int>(state.range(0)));
  for (auto _ : state)
    runChild({"sed", "-n", std::string("/") + kAbsent + "/Ip", path}, "/dev/null");
}
BENCHMARK(BM_SedFindAbsent)->Apply(searchedSizes);

// The floor: memmem over the bytes already in memory.
void BM_MemmemAbsent(benchmark::State& state) {
  const std::string text = readWhole(dataFile(100));
  for (auto _ : state)
    benchmark::DoNotOptimize(::memmem(text.data(), text.size(), kAbsent, std::strlen(kAbsent)));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MemmemAbsent)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 100 MB holding "Needle" on 50 lines spread through it, made once.
std::string needleFile() {
  const std::string path = dataDir + "/100mb-needles.txt";
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && st.st_size == 100000000) return path;
  std::string text = readWhole(dataFile(100));
  for (int i = 0; i < 50; ++i)
    std::memcpy(text.data() + size_t(i) * 2000000 + 500000 + 20, "Needle", 6);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

// Replace all of 50 places, case ignored, and a save, on a fresh copy.
void BM_DocReplaceSave(benchmark::State& state) {
  const std::string source = needleFile(), path = dataDir + "/replace.txt";
  for (auto _ : state) {
    state.PauseTiming();
    runChild({"cp", source, path}, "/dev/null");
    state.ResumeTiming();
    TextDoc* doc = docOpen(path.c_str(), 16384, 2048, 0);
    int32_t count = 0;
    docReplaceText(doc, "needle", "pin", 0, kWalkBlock | kWalkFromStart, 0, &count);
    if (count != 50) state.SkipWithError("not 50 places");
    if (docSave(doc, 0) != 0) state.SkipWithError("save failed");
    docFree(doc);
  }
  ::unlink(path.c_str());
}
BENCHMARK(BM_DocReplaceSave)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SedReplace(benchmark::State& state) {
  const std::string source = needleFile(), out = dataDir + "/sed-out.txt";
  for (auto _ : state) runChild({"sed", "s/needle/pin/Ig", source}, out);
  ::unlink(out.c_str());
}
BENCHMARK(BM_SedReplace)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string self = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./x");
  dataDir = self.substr(0, self.rfind('/')) + "/editor-data";
  ::mkdir(dataDir.c_str(), 0700);
  ::mkdir((dataDir + "/tmp").c_str(), 0700);
  ::setenv("TMP", (dataDir + "/tmp").c_str(), 1);
  makeFile(1);
  makeFile(10);
  makeFile(100);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
