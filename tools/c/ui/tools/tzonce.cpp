/*
 * Runs tzset under std::call_once, so concurrent first callers wait for it.
 */
#include "ui/tools/tzonce.h"

#include <ctime>
#include <mutex>

void tzInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
}
