/*
 * Keeps one process-wide flag, seeded from the environment during static initialisation and
 * afterwards only ever raised.
 */
#include "ui/app/debugmode.h"

#include <cstdlib>

namespace {

bool startedByApplication() {
  return std::getenv("KTAPPNAME") != nullptr && std::getenv("KTDBGMODE") == nullptr;
}

bool debugOn = startedByApplication();

}  // namespace

void debugModeSet(int flag) {
  if (flag) debugOn = true;
}

bool debugMode() { return debugOn; }
