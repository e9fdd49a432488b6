// The plain function table's cursor: what it owns and how it turns
// exceptions into its last error text.
#include "ktintfcursor.h"

#include <strings.h>

bool KtIntfNameLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

namespace {

// Closing goes on past a step that fails.
template <class Step>
void quietly(Step step) {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

CKtdIntfCursor::~CKtdIntfCursor() {
  for (std::unique_ptr<CKtdCommand>& statement : statements) statement.reset();
  if (!owns) return;
  // A cursor whose making failed half way owns only what was made.
  if (recordset) quietly([&] { recordset->close(); });
  delete recordset;
  delete command;
  if (connection) quietly([&] { connection->close(); });
  delete connection;
  delete environment;
}

void CKtdIntfCursor::takeErrors(const XKtdError& error) {
  CKtdEnvironment* env = environment ? environment : const_cast<CKtdEnvironment*>(error.getEnv());
  lastError.clear();
  if (env) {
    for (int32_t i = 0; i < env->getErrorCount(); ++i)
      lastError += std::string(env->getErrorWithoutDelete(i).getDescr()) + "\n";
    env->clearErrors();
  }
  if (lastError.empty()) lastError = std::string("Ktd error. ") + error.what();
}

void CKtdIntfCursor::takeForeign(const char* entry, const std::exception* error) {
  lastError = std::string("Ktd error in call: ") + entry;
  if (error) lastError += std::string(": ") + error->what();
}
