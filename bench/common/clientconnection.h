// The client classes' connection for the benchmarks that measure the whole
// stack: the odbcgate module's environment and one connection on a custom
// connection string.  When either cannot be opened the benchmark is skipped
// with the library's message and openClient answers false.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "ktdclient.h"

inline bool openClient(benchmark::State& state, CKtdEnvironment& env, CKtdConnection& con,
                       const std::string& cs) {
  try {
    env.open();
    con.setEnvironment(&env);
    con.setCustomConString(cs.c_str());
    con.open();
    return true;
  } catch (const XKtdError& e) {
    state.SkipWithError(e.what());
    return false;
  }
}
