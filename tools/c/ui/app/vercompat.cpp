/*
 * Compares a terminal's system name and version with the program's own. A different name shows a
 * message and ends the program, while a different version only warns, so the name is settled
 * first. An empty name or an all-zero version counts as unknown and skips its comparison.
 */
#include "ui/app/vercompat.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "console/msgbox.h"
#include "core/cpcase.h"
#include "money/cp866lit.h"
#include "ui/app/appexit.h"
#include "ui/app/appopen.h"

namespace {

const auto kOtherSystem =
    cp866Lit("Серверная часть системы %s не может|работать с клиентской частью системы %s");
const auto kOtherVersion = cp866Lit(
    "Серверная часть версии %d.%02d.%03d.%d может работать|некорректно с клиентской частью "
    "версии %d.%02d.%03d.%d| |Возможно следует обновить клиенсткую часть");

bool isSet(const uint16_t (&version)[4]) {
  return std::any_of(std::begin(version), std::end(version), [](uint16_t n) { return n != 0; });
}

}  // namespace

void verServerCompat(const char* program, const TermVersionRecord& record) {
  // The name is read within its field, ended or not.
  const std::string system(record.systemName, strnlen(record.systemName, sizeof record.systemName));
  if (program && *program && !system.empty() && cpStrICmp(program, system.c_str(), cpKtOem) != 0) {
    msgBoxf(0, kOtherSystem.data(), program, system.c_str());
    appExit(0, kIncompatibleExitCode);
  }
  const uint16_t(&own)[4] = verRecord().version;
  // The parts are compared only for equality, so an older and a newer terminal get the same
  // warning.
  if (!isSet(own) || !isSet(record.version) ||
      std::equal(std::begin(own), std::end(own), std::begin(record.version)))
    return;
  msgBoxf(0, kOtherVersion.data(), own[0], own[1], own[2], own[3], record.version[0],
          record.version[1], record.version[2], record.version[3]);
}
