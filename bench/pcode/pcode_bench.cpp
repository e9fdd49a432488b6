// Reading a compiled module against compiling its source: "Compile/<n>"
// compiles a generated module of n lines, "Read/<n>" reads the compiled
// file the writer made of it; each iteration drops the module again,
// outside the time measured.  The
// module: one global, an assignment per line and every tenth line a
// procedure, as a long module of a host's scripts looks.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "generatedmodule.h"
#include "ktl/ktldecl.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktllex.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlpcode.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsystem.h"
#include "sys/rtinit.h"

TRuntimeInit runtimeInit;

namespace {

// Drops a module and lets the allocator finish the work its frees left
// pending (glibc merges freed small blocks at the next large request), so
// a row's time holds its own work and not the drop before it.
void dropModule(ScriptModule* m) {
  ktlDropModule(m, true);
  malloc_trim(0);
}

struct Host {
  std::string source;
  size_t at = 0;
  int errors = 0;

  static int readChar(intptr_t self) {
    auto* h = reinterpret_cast<Host*>(self);
    if (h->at >= h->source.size()) return -1;
    return static_cast<unsigned char>(h->source[h->at++]);
  }
  static int proc(int code, void* data, void* handle) {
    auto* h = static_cast<Host*>(handle);
    if (code == kMsgLexSource && data) {
      auto* src = static_cast<ScriptLexSource*>(data);
      src->reader = readChar;
      src->readerData = reinterpret_cast<intptr_t>(h);
    } else if (code == kMsgPcodeMode && data) {
      *static_cast<int32_t*>(data) = kPcodeModeWriteQuiet;
      return kPcodeModeWriteQuiet;
    } else if (code == kMsgCompileError || code == kMsgErrorPrinted) {
      ++h->errors;
    }
    return 0;
  }
};

// A state with the "system" module whose compiled files go to dir.
ScriptThreadState* newState(Host* host, const std::string& dir) {
  ScriptThreadState* st = ktlStateCreate(nullptr);
  ktlSwitchState(st);
  st->initialised = 1;
  st->defaultPrecision = 4;
  st->moneyPrecision = 2;
  st->moneyMode = 1;
  st->hostHandle = host;
  ktlSetHostProc(st, Host::proc);
  ktlSystemModule(st);
  auto* setting = static_cast<char*>(ktlAlloc(dir.size() + 1));
  std::memcpy(setting, dir.c_str(), dir.size() + 1);
  st->hostSettings[kHostSettingKtmDir] = setting;
  return st;
}

void dropState(ScriptThreadState* st) {
  ktlSetHostProc(st, nullptr);
  ktlStateDestroy(st);
  ktlSwitchState(nullptr);
}

ScriptModule* compile(Host* host, const std::string& text) {
  host->source = text;
  host->at = 0;
  host->errors = 0;
  ScriptModule* m = nullptr;
  if (!ktlLexBegin()) return nullptr;
  const bool ok = ktlCompileModuleSource("bench.mac", false, &m) == 1 && host->errors == 0;
  ktlLexEnd();
  return ok ? m : nullptr;
}

class Folder {
 public:
  Folder() {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/pcode-bench-XXXXXX";
    if (!::mkdtemp(path_.data())) path_.clear();
  }
  ~Folder() {
    if (path_.empty()) return;
    std::remove((path_ + "/bench.ktm").c_str());
    ::rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void compileRow(benchmark::State& state) {
  Host host;
  Folder dir;
  ScriptThreadState* st = newState(&host, dir.path());
  const std::string text = generatedModule(state.range(0));
  for (auto _ : state) {
    ScriptModule* m = compile(&host, text);
    if (!m) {
      state.SkipWithError("the module does not compile");
      break;
    }
    state.PauseTiming();
    dropModule(m);
    state.ResumeTiming();
  }
  dropState(st);
}

void readRow(benchmark::State& state) {
  Host host;
  Folder dir;
  ScriptThreadState* st = newState(&host, dir.path());
  ScriptModule* m = compile(&host, generatedModule(state.range(0)));
  auto* ctx = static_cast<PcodeCtx*>(ktlPcodeTarget());
  if (!m) {
    state.SkipWithError("the module does not compile");
  } else {
    m->head.flags |= kSymWriteCompiled;
    const bool written = ktlPcodeWriteGuarded(ctx, m);
    ktlDropModule(m, true);
    const std::string path = dir.path() + "/bench.ktm";
    if (!written) state.SkipWithError("the compiled file is not written");
    for (auto _ : state) {
      if (!written) break;
      PcodeRequest request{path.c_str(), nullptr, nullptr, nullptr, nullptr};
      bool read = false;
      ktlGuarded([&] { read = ktlPcodeRead(ctx, "bench.mac", nullptr, &request); });
      ktlPcodeRequestClose(&request);
      if (!read) {
        state.SkipWithError("the compiled file does not read");
        break;
      }
      state.PauseTiming();
      dropModule(request.module);
      state.ResumeTiming();
    }
  }
  dropState(st);
}

}  // namespace

int main(int argc, char** argv) {
  for (int64_t n : {10000, 20000}) {
    benchmark::RegisterBenchmark("Compile", compileRow)->Arg(n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Read", readRow)->Arg(n)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
