// The XML reader (SAX over Xerces-C, element handlers, table descriptions)
// against `xmllint --stream --noout` over the same files, with and without
// the schema, on a generated dictionary of N tables of 30 fields and 3 keys
// of 2 segments each, one file per table.  xmllint runs as a child process,
// so both sides are measured in wall-clock time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "benchdict.h"
#include "fmtreader.h"
#include "protocollog.h"

extern char** environ;

namespace {

void readerRun(benchmark::State& state, bool validate) {
  const CDictionary& d = dictionary(int(state.range(0)));
  for (auto _ : state) {
    FmtReadCounts counts;
    FmtTableList tables = readXmlDirectory(d.dir, validate, &counts);
    if (tables.size() != d.files.size()) state.SkipWithError("tables lost");
    benchmark::DoNotOptimize(tables);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void xmllintRun(benchmark::State& state, bool validate) {
  const CDictionary& d = dictionary(int(state.range(0)));
  std::vector<std::string> args = {"xmllint", "--stream", "--noout"};
  if (validate) args.insert(args.end(), {"--schema", KT_SCHEMA_DIR "/dictport.xsd"});
  args.insert(args.end(), d.files.begin(), d.files.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid;
    int status = 0;
    if (posix_spawnp(&pid, "xmllint", &quiet, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) < 0 || status != 0)
      state.SkipWithError("xmllint failed");
  }
  posix_spawn_file_actions_destroy(&quiet);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReaderWellFormed(benchmark::State& s) { readerRun(s, false); }
void BM_XmllintWellFormed(benchmark::State& s) { xmllintRun(s, false); }
void BM_ReaderValidating(benchmark::State& s) { readerRun(s, true); }
void BM_XmllintValidating(benchmark::State& s) { xmllintRun(s, true); }

}  // namespace

BENCHMARK(BM_ReaderWellFormed)->Arg(200)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmllintWellFormed)->Arg(200)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderValidating)->Arg(200)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmllintValidating)->Arg(200)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);
