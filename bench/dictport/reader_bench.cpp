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

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fmtreader.h"
#include "protocollog.h"

extern char** environ;

namespace {

std::string tableXml(int t) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<TableList xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\r\n"
      "    xsi:schemaLocation=\"http://dictport.ktsuite.example.org/fmt dictport.xsd\"\r\n"
      "    xmlns=\"http://dictport.ktsuite.example.org/fmt\">\r\n";
  x += "  <Table T_NAME=\"tbl" + std::to_string(t) +
       "\" T_OWNER=\"bank\" T_CACHESIZE=\"20\" T_PKIDX=\"0\" T_BLOBTYPE=\"BT_BLOB_NO\" "
       "T_BLOBLEN=\"0\" TF_TEMPORARY=\"false\" TF_STRUCT=\"false\" "
       "T_COMMENT=\"Таблица проводок по счетам\">\r\n";
  for (int f = 0; f < 30; ++f)
    x += "    <Field T_NAME=\"fld" + std::to_string(f) +
         "\" T_TYPE=\"FT_STRING\" T_SIZE=\"20\" T_OUTLEN=\"20\" T_DECPOINT=\"0\" "
         "T_HIDDEN=\"false\" T_COMMENT=\"Поле номер " +
         std::to_string(f) + "\"/>\r\n";
  for (int k = 0; k < 3; ++k) {
    x += "    <Key T_KEYNUM=\"" + std::to_string(k) +
         "\" TF_DUPLICATES=\"false\" TF_MODIFIABLE=\"true\" TF_BINARY=\"false\" "
         "TF_NULLVAL=\"false\" TF_SUPPLEMENT=\"false\" TF_EXTENDED=\"false\" "
         "TF_MANUAL=\"false\">\r\n";
    for (int s = 0; s < 2; ++s)
      x += "      <Segment T_FIELD=\"fld" + std::to_string(k * 2 + s) +
           "\" TF_ALTERNATE=\"false\" TF_DESCENDING=\"false\" TF_LOCAL=\"false\" "
           "T_TYPE=\"Estring\" T_NULLVAL=\"0\" T_ISREAL=\"true\" T_COMMENT=\"\"/>\r\n";
    x += "    </Key>\r\n";
  }
  return x + "  </Table>\r\n</TableList>\r\n";
}

// One directory of generated files per table count, made once per run.
struct CDictionary {
  std::string dir;
  std::vector<std::string> files;
};

const CDictionary& dictionary(int tables) {
  static std::map<int, CDictionary> made;
  CDictionary& d = made[tables];
  if (d.dir.empty()) {
    char pattern[] = "/tmp/ktbench-XXXXXX";
    d.dir = mkdtemp(pattern);
    for (int t = 0; t < tables; ++t) {
      d.files.push_back(d.dir + "/tbl" + std::to_string(t) + ".xml");
      std::ofstream(d.files.back(), std::ios::binary) << tableXml(t);
    }
    ProtocolLog::open("/tmp/ktbench-protocol.out");
    setenv("KTEXEDIR", KT_SCHEMA_DIR, 1);
  }
  return d;
}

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
