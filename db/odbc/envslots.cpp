// The "IKTEnv" table.
#include <memory>

#include "environment.h"
#include "slotguard.h"
#include "slots.h"

namespace {

// Reverses the cast in KTDEnv_Create. The handle holds the address of the KTDEnvBase part, so a
// pointer has to go through static_cast to that base before it becomes a KTDHEN__*.
KTDEnvBase* envOf(KTDHEN__* h) { return reinterpret_cast<KTDEnvBase*>(h); }

extern "C" int32_t KTDEnv_Create(KTDHEN__** out, int32_t count, tagKTDPROPERTY* props,
                                 tagKTDErrorSink* sink) {
  return ktdGuard(nullptr, sink, [&] {
    // unique_ptr keeps ownership until release(), so a failed Init destroys the object on return,
    // after the report has gone out; *out is written only on success.
    auto env = std::make_unique<KTDEnvironmentO>(sink);
    try {
      env->Init(count, props);
    } catch (KTDErrBase& err) {
      // A half-made environment is reachable by no one: report, then drop it.
      return ktdReport(err, sink);
    }
    *out = reinterpret_cast<KTDHEN__*>(static_cast<KTDEnvBase*>(env.release()));
    return int32_t{KTD_RC_SUCCESS};
  });
}

extern "C" int32_t KTDEnv_Free(KTDHEN__* h) {
  KTDEnvBase* env = envOf(h);
  // The sink is read before the lambda runs, because Free deletes the environment and nothing may
  // touch env afterwards.
  return ktdGuard(env, env->sink(), [&] {
    env->Free(false);
    return int32_t{KTD_RC_SUCCESS};
  });
}

extern "C" int32_t KTDEnv_SetErrorSink(KTDHEN__* h, tagKTDErrorSink* sink) {
  KTDEnvBase* env = envOf(h);
  return ktdGuard(env, env->sink(), [&] {
    env->SetErrorSink(sink);
    return int32_t{KTD_RC_SUCCESS};
  });
}

}  // namespace

const tagIKTEnv odbcEnvTable = {KTDEnv_Create, KTDEnv_Free, KTDEnv_SetErrorSink};
