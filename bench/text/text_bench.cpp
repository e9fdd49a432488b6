// Code-page conversion and line reading, each beside the raw library call
// that does the same work: iconv for conversions, fgets for lines, and the
// bare 2048-byte reads that the text file's buffer makes of the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codepage/cpgconvert.h"
#include "textfile/unifileapi.h"

namespace {

// 4096 bytes of Russian and Latin text in CP866.
std::string oemText() {
  std::string s;
  while (s.size() < 4096) s += "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0! Hello 123 ";
  s.resize(4096);
  return s;
}

void BM_CpgMultiToWide866(benchmark::State& state) {
  std::string in = oemText();
  std::vector<char16_t> out(in.size());
  for (auto _ : state) {
    int n = cpgMultiToWide(866, 0, in.data(), static_cast<int>(in.size()), out.data(),
                           static_cast<int>(out.size()));
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_CpgMultiToWide866);

void BM_RawIconvToWide866(benchmark::State& state) {
  std::string in = oemText();
  std::vector<char> out(in.size() * 2);
  iconv_t cd = iconv_open("UTF-16LE", "CP866");
  for (auto _ : state) {
    char* src = in.data();
    char* dst = out.data();
    size_t left = in.size(), room = out.size();
    benchmark::DoNotOptimize(iconv(cd, &src, &left, &dst, &room));
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_RawIconvToWide866);

void BM_CpgWideToMulti866(benchmark::State& state) {
  std::string text = oemText();
  std::vector<char16_t> in(text.size());
  cpgMultiToWide(866, 0, text.data(), static_cast<int>(text.size()), in.data(),
                 static_cast<int>(in.size()));
  std::string out(text.size(), '\0');
  for (auto _ : state) {
    int n = cpgWideToMulti(866, 0, in.data(), static_cast<int>(in.size()), out.data(),
                           static_cast<int>(out.size()), nullptr, nullptr);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_CpgWideToMulti866);

void BM_RawIconvFromWide866(benchmark::State& state) {
  std::string text = oemText();
  std::vector<char16_t> in(text.size());
  cpgMultiToWide(866, 0, text.data(), static_cast<int>(text.size()), in.data(),
                 static_cast<int>(in.size()));
  std::string out(text.size(), '\0');
  iconv_t cd = iconv_open("CP866", "UTF-16LE");
  for (auto _ : state) {
    char* src = reinterpret_cast<char*>(in.data());
    char* dst = out.data();
    size_t left = in.size() * 2, room = out.size();
    benchmark::DoNotOptimize(iconv(cd, &src, &left, &dst, &room));
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_RawIconvFromWide866);

// A file of 2000 lines of 80 characters in the given encoding, written once.
const std::string& linesFile(TextEncoding e) {
  static std::string paths[7];
  if (paths[e].empty()) {
    const char* tmp = std::getenv("TMPDIR");
    paths[e] = std::string(tmp && *tmp ? tmp : "/tmp") + "/text_bench_" + std::to_string(getpid()) +
               "_" + std::to_string(e) + ".txt";
    std::string line = oemText().substr(0, 80);
    TUniFile* f = uniFileOpen(paths[e].c_str(), ufWrite, e, cpKtOem, false);
    for (int i = 0; i < 2000; ++i) uniFilePuts(f, line.c_str());
    uniFileClose(f);
    std::atexit([] {
      for (const std::string& p : paths)
        if (!p.empty()) ::unlink(p.c_str());
    });
  }
  return paths[e];
}

void readLines(benchmark::State& state, TextEncoding e) {
  const std::string& path = linesFile(e);
  for (auto _ : state) {
    TUniFile* f = uniFileOpen(path.c_str(), ufRead, e, cpKtOem, false);
    size_t n = 0;
    while (char* line = uniFileGets(f)) n += line[0] != 0;
    uniFileClose(f);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}

void BM_UniFileLinesOem(benchmark::State& state) { readLines(state, teKtOem); }
BENCHMARK(BM_UniFileLinesOem);
void BM_UniFileLinesUtf8(benchmark::State& state) { readLines(state, teUtf8); }
BENCHMARK(BM_UniFileLinesUtf8);
// The UTF-8 file with the narrower scans a processor without the AVX-512
// byte instructions runs: AVX2 pairs, and the SSE2 scan.
void readLinesWithScan(benchmark::State& state, int scan) {
  if (uniFileScanLevel(scan) != scan) state.SkipWithError("the processor lacks this scan");
  readLines(state, teUtf8);
  uniFileScanLevel(uniScanAvx512);
}
void BM_UniFileLinesUtf8Avx2(benchmark::State& state) { readLinesWithScan(state, uniScanAvx2); }
BENCHMARK(BM_UniFileLinesUtf8Avx2);
void BM_UniFileLinesUtf8Sse2(benchmark::State& state) { readLinesWithScan(state, uniScanSse2); }
BENCHMARK(BM_UniFileLinesUtf8Sse2);

// The floor under the text file: its own 2048-byte reads of the same file,
// with nothing done to the bytes.
void readBlocks(benchmark::State& state, TextEncoding e) {
  const std::string& path = linesFile(e);
  std::vector<char> block(2048);
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    size_t n = 0;
    for (ssize_t k; (k = ::read(fd, block.data(), block.size())) > 0;) n += static_cast<size_t>(k);
    ::close(fd);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}

void BM_RawReadBlocksOem(benchmark::State& state) { readBlocks(state, teKtOem); }
BENCHMARK(BM_RawReadBlocksOem);
void BM_RawReadBlocksUtf8(benchmark::State& state) { readBlocks(state, teUtf8); }
BENCHMARK(BM_RawReadBlocksUtf8);

// fgets over the same file's bytes: the CP866 file, and the UTF-8 file
// with its longer lines of the same characters.
void fgetsLines(benchmark::State& state, TextEncoding e) {
  const std::string& path = linesFile(e);
  char buf[256];
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    size_t n = 0;
    while (std::fgets(buf, sizeof buf, f)) n += buf[0] != 0;
    std::fclose(f);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}

void BM_RawFgetsLines(benchmark::State& state) { fgetsLines(state, teKtOem); }
BENCHMARK(BM_RawFgetsLines);
void BM_RawFgetsLinesUtf8(benchmark::State& state) { fgetsLines(state, teUtf8); }
BENCHMARK(BM_RawFgetsLinesUtf8);

}  // namespace
