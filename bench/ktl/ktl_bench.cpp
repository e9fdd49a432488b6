// The script interpreter against Lua 5.4, program by program.
//
// Every program is written once in each language and run whole per
// iteration, at N and at 2N: a row "KTL_<program>/<n>" runs the compiled
// module's body (trace off, money mode 1 unless the program says 2), a row
// "Lua_<program>/<n>" calls the loaded chunk.  Compile rows compile a
// generated module of n lines (luaL_loadbuffer for Lua).  The rows are
// registered interleaved, program by program; compare.py reads them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "generatedmodule.h"
#include "ktl/ktlcall.h"
#include "ktl/ktldecl.h"
#include "ktl/ktlerror.h"
#include "ktl/ktllex.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsystem.h"
#include "sys/rtinit.h"

#ifdef KT_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

TRuntimeInit runtimeInit;

namespace {

// A program: its texts with "@N" for the size, and its money mode.
struct Program {
  const char* name;
  int64_t n;
  const char* ktl;
  const char* lua;
  int moneyMode = 1;
};

// Both languages run their loops inside a procedure, on locals.
const Program kPrograms[] = {
    {"IntArith", 1000000,
     "MACRO Work() VAR s = 0, x, y; FOR (VAR i, 1, @N) x = i * 3; y = x - i; s = y / 2 + 1; END;\n"
     "RETURN s; END;\nWork();\n",
     "local function run() local s, x, y = 0 for i = 1, @N do x = i * 3; y = x - i; "
     "s = y // 2 + 1 end return s end\nreturn run()\n"},
    {"DoubleArith", 1000000,
     "MACRO Work() VAR d = 0.0; FOR (VAR i, 1, @N) d = d + 1.5; d = d * 1.000001; d = d - 0.5;\n"
     "d = d / 1.000001; END; RETURN d; END;\nWork();\n",
     "local function run() local d = 0.0 for i = 1, @N do d = d + 1.5; d = d * 1.000001; "
     "d = d - 0.5; d = d / 1.000001 end return d end\nreturn run()\n"},
    {"Money", 1000000,
     "MACRO Work() VAR m = $0; FOR (VAR i, 1, @N) m = m + $0.01; END; RETURN m; END;\nWork();\n",
     "local function run() local m = 0 for i = 1, @N do m = m + 1 end return m end\n"
     "return run()\n"},
    {"MoneyNumeric", 1000000,
     "MACRO Work() VAR m = $0; FOR (VAR i, 1, @N) m = m + $0.01; END; RETURN m; END;\nWork();\n",
     "local function run() local m = 0 for i = 1, @N do m = m + 1 end return m end\n"
     "return run()\n",
     2},
    {"StringBuild", 1000000,
     "MACRO Work() VAR t; FOR (VAR i, 1, @N) t = \"item \" + String(i) + \";\"; END; RETURN t; "
     "END;\nWork();\n",
     "local function run() local t for i = 1, @N do t = \"item \" .. i .. \";\" end return t end\n"
     "return run()\n"},
    {"ArrayFillWalk", 100000,
     "MACRO Work() VAR a = TArray(), s = 0.0; FOR (VAR i, 0, @N - 1) a[i] = i; END;\n"
     "FOR (VAR j, 0, @N - 1) s = s + a[j]; END; RETURN s; END;\nWork();\n",
     "local function run() local a, s = {}, 0.0 for i = 0, @N - 1 do a[i] = i end "
     "for j = 0, @N - 1 do s = s + a[j] end return s end\nreturn run()\n"},
    // fib(27) once at N, twice at 2N.
    {"Fib27", 1,
     "MACRO Fib(n) IF (n < 2) RETURN n END; RETURN Fib(n - 1) + Fib(n - 2); END;\n"
     "FOR (VAR k, 1, @N) Fib(27); END;\n",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "for k = 1, @N do fib(27) end\n"},
    // A method call that answers at once: sort on a one-element array.
    {"MethodCall", 1000000,
     "MACRO Cmp(x, a, b) RETURN 0; END;\n"
     "MACRO Work() VAR a = TArray(); a[0] = 1; FOR (VAR i, 1, @N) a.sort(\"Cmp\"); END; END;\n"
     "Work();\n",
     "local o = {m = function(self) return 0 end}\n"
     "local function run() for i = 1, @N do o:m() end end\nrun()\n"},
    // A script class's method that answers at once.
    {"ClassMethod", 1000000,
     "CLASS P\n  MACRO M() RETURN 0; END;\nEND;\n"
     "MACRO Run() VAR o = P(); FOR (VAR i, 1, @N) o.M(); END; END;\nRun();\n",
     "local o = {m = function(self) return 0 end}\n"
     "local function run() for i = 1, @N do o:m() end end\nrun()\n"},
    // Ten collections over N live arrays (tables), made once per run.
    {"GCollect", 100000,
     "MACRO Run() VAR a = TArray(); FOR (VAR i, 0, @N - 1) a[i] = TArray(); END;\n"
     "FOR (VAR k, 1, 10) GCollect(); END; END;\nRun();\n",
     "local function run() local a = {} for i = 0, @N - 1 do a[i] = {} end "
     "for k = 1, 10 do collectgarbage() end end\nrun()\n"},
};

std::string withN(const char* text, int64_t n) {
  std::string out = text;
  const std::string value = std::to_string(n);
  for (size_t at; (at = out.find("@N")) != std::string::npos;) out.replace(at, 2, value);
  return out;
}

// The interpreter's host for the benchmark: the lexer reads the source,
// the print output is dropped, compile errors are counted.
struct Host {
  std::string source;
  size_t at = 0;
  int errors = 0;
  std::string lastError;

  static int readChar(intptr_t self) {
    auto* h = reinterpret_cast<Host*>(self);
    if (h->at >= h->source.size()) return -1;
    return static_cast<unsigned char>(h->source[h->at++]);
  }
  static void dropOutput(const char*) {}
  static int proc(int code, void* data, void* handle) {
    auto* h = static_cast<Host*>(handle);
    if (code == kMsgLexSource && data) {
      auto* src = static_cast<ScriptLexSource*>(data);
      src->reader = readChar;
      src->readerData = reinterpret_cast<intptr_t>(h);
    } else if (code == kMsgPrintSetup && data) {
      static_cast<KtlPrintSetup*>(data)->output = dropOutput;
    } else if (code == kMsgCompileError || code == kMsgErrorPrinted ||
               code == kMsgCompileErrorList) {
      ++h->errors;
      if (data) {
        const auto* rec = static_cast<const ScriptErrRec*>(data);
        h->lastError = std::to_string(rec->code) + " " + (rec->text ? rec->text : "");
      }
    }
    return 0;
  }
};

// A state with the "system" module, current on the thread.
ScriptThreadState* newState(Host* host, int moneyMode) {
  ScriptThreadState* st = ktlStateCreate(nullptr);
  ktlSwitchState(st);
  st->initialised = 1;
  st->defaultPrecision = 4;
  st->moneyPrecision = 2;
  st->moneyMode = uint8_t(moneyMode);
  // No host runs programs or files here: the host-only built-ins stay out,
  // so a program may name its own procedure Run.
  st->standalone = 1;
  st->hostHandle = host;
  ktlSetHostProc(st, Host::proc);
  ktlSystemModule(st);
  return st;
}

void dropState(ScriptThreadState* st) {
  ktlSetHostProc(st, nullptr);
  ktlStateDestroy(st);
  ktlSwitchState(nullptr);
}

// Compiles the text as a module of the state; false after an error.
bool compile(Host* host, const std::string& text, ScriptModule** module) {
  host->source = text;
  host->at = 0;
  host->errors = 0;
  if (!ktlLexBegin()) return false;
  const bool ok = ktlCompileModuleSource("bench.mac", false, module) == 1 && host->errors == 0;
  ktlLexEnd();
  return ok && *module;
}

void ktlRun(benchmark::State& state, const Program* p) {
  Host host;
  ScriptThreadState* st = newState(&host, p->moneyMode);
  ScriptModule* m = nullptr;
  if (!compile(&host, withN(p->ktl, state.range(0)), &m)) {
    state.SkipWithError(("the program does not compile: " + host.lastError).c_str());
  } else {
    for (auto _ : state) {
      ktlRunBegin();
      const bool ran = ktlRunModules(false, st);
      // The body runs again in the next run.
      ktlModuleDone(m);
      ktlRunEnd();
      if (!ran || host.errors) {
        state.SkipWithError(("the program stopped with error " + host.lastError).c_str());
        break;
      }
    }
  }
  dropState(st);
}

void ktlCompile(benchmark::State& state) {
  Host host;
  ScriptThreadState* st = newState(&host, 1);
  const std::string text = generatedModule(state.range(0));
  for (auto _ : state) {
    ScriptModule* m = nullptr;
    if (!compile(&host, text, &m)) {
      state.SkipWithError("the module does not compile");
      break;
    }
    ktlDropModule(m, true);
  }
  dropState(st);
}

#ifdef KT_BENCH_LUA
void luaRun(benchmark::State& state, const Program* p) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  const std::string text = withN(p->lua, state.range(0));
  if (luaL_loadbuffer(L, text.data(), text.size(), "bench") != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
  } else {
    for (auto _ : state) {
      lua_pushvalue(L, -1);
      if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        break;
      }
    }
  }
  lua_close(L);
}

void luaCompile(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  const std::string text = generatedModule(state.range(0), true);
  for (auto _ : state) {
    if (luaL_loadbuffer(L, text.data(), text.size(), "bench") != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_pop(L, 1);
  }
  lua_close(L);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  for (const Program& p : kPrograms) {
    for (int64_t n : {p.n, 2 * p.n})
      benchmark::RegisterBenchmark(("KTL_" + std::string(p.name)).c_str(), ktlRun, &p)
          ->Arg(n)
          ->Unit(benchmark::kMillisecond);
#ifdef KT_BENCH_LUA
    for (int64_t n : {p.n, 2 * p.n})
      benchmark::RegisterBenchmark(("Lua_" + std::string(p.name)).c_str(), luaRun, &p)
          ->Arg(n)
          ->Unit(benchmark::kMillisecond);
#endif
  }
  for (int64_t n : {20000, 40000})
    benchmark::RegisterBenchmark("KTL_Compile", ktlCompile)->Arg(n)->Unit(benchmark::kMillisecond);
#ifdef KT_BENCH_LUA
  for (int64_t n : {20000, 40000})
    benchmark::RegisterBenchmark("Lua_Compile", luaCompile)->Arg(n)->Unit(benchmark::kMillisecond);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
