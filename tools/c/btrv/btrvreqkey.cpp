// The process-wide request settings and the storing of each key.
#include <cstring>
#include <limits>
#include <utility>

#include "btrv/btrvreq.h"

namespace {

// Constant-initialised: the runtime's start-up reads the file into it before
// any dynamic initialiser could run.
constexpr BtrvReqSettings loadValues() {
  // The zero fill leaves each field not set below at 0 or an empty text. optLock is one of them: 0
  // here, but 1 once btrvReadReqIni has run. That reader does not reset port, bufSize or
  // cacheSize, so 78, 16384 and 200 hold until a key replaces them.
  BtrvReqSettings s{};
  s.repCount = 100;
  s.sleepTime = 500;
  s.randomTime = 200;
  s.port = 78;
  s.bufSize = 16384;
  s.lockBias = 400;
  s.opRepCount = 1;
  s.joinOptimization = 1;
  s.cacheSize = 200;
  s.getRecCount = 1;
  s.btrmacOwner[0] = '9', s.btrmacOwner[1] = '0', s.btrmacOwner[2] = '5', s.btrmacOwner[3] = '1';
  return s;
}

constinit BtrvReqSettings settings = loadValues();

// A sign or a space stops the scan at once, so "-5" gives 0 and "30ms" gives 30.
int32_t leadingNumber(const char* text) {
  int64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + (*text - '0');
    // Checking after each digit keeps v far inside 64 bits however long the text is; "2147483648"
    // gives 2147483647.
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(v);
}

template <size_t N>
void copyText(char (&field)[N], const char* value) {
  // strncpy zero-fills the rest of the field, so no tail of a longer earlier value stays, but it
  // adds no terminator when the value has N - 1 characters or more. The next line covers that
  // case: a 9-byte field keeps 8 characters.
  std::strncpy(field, value, N - 1);
  field[N - 1] = 0;
}

char firstUpper(const char* value) {
  return *value >= 'a' && *value <= 'z' ? static_cast<char>(*value - 'a' + 'A') : *value;
}

struct IntKey {
  const char* key;
  int32_t BtrvReqSettings::*field;
};

// Keys whose value is a plain number need only a row here; keys with rules of their own are
// handled in the chain of btrvReqIniKey.
const IntKey intKeys[] = {
    {"REPCOUNT", &BtrvReqSettings::repCount},
    {"SLEEPTIME", &BtrvReqSettings::sleepTime},
    {"RANDOMTIME", &BtrvReqSettings::randomTime},
    {"DSBLCNTRN", &BtrvReqSettings::noConcurrentTrn},
    {"PORT", &BtrvReqSettings::port},
    {"REQTYPE", &BtrvReqSettings::reqType},
    {"MAPTYPE", &BtrvReqSettings::mapType},
    {"BUFSIZE", &BtrvReqSettings::bufSize},
    {"OPREPCOUNT", &BtrvReqSettings::opRepCount},
    {"OPSLEEPTIME", &BtrvReqSettings::opSleepTime},
    {"OPTLOCK", &BtrvReqSettings::optLock},
    {"RESETONSWITCH", &BtrvReqSettings::resetOnSwitch},
    {"CACHESIZE", &BtrvReqSettings::cacheSize},
    {"MAXBLOBSIZE", &BtrvReqSettings::maxBlobSize},
    {"SQLBREAK", &BtrvReqSettings::sqlBreak},
    {"GETRECCOUNT", &BtrvReqSettings::getRecCount},
    {"TESTMODE", &BtrvReqSettings::testMode},
    {"DBGRMT", &BtrvReqSettings::dbgRmt},
    {"STACKSIZE", &BtrvReqSettings::stackSize},
    {"TRACEMODE", &BtrvReqSettings::traceMode},
};

}  // namespace

BtrvReqSettings* btrvReqSettings() { return &settings; }

// Returns the value it replaces, so a caller can put it back later.
int32_t btrvSetNoConcurrentTrn(int32_t value) {
  return std::exchange(settings.noConcurrentTrn, value);
}

int32_t btrvSetOptLock(int32_t value) { return std::exchange(settings.optLock, value); }

int btrvReqIniKey(const char* key, const char* value, void* record) {
  auto* s = static_cast<BtrvReqSettings*>(record);
  if (!key || !value || !s) return 0;
  for (const auto& k : intKeys) {
    if (std::strcmp(key, k.key) == 0) {
      s->*k.field = leadingNumber(value);
      return 0;
    }
  }
  if (std::strcmp(key, "HOST") == 0) {
    copyText(s->host, value);
    // Works on the copy after it was cut and changes only a to z; other bytes stay as they are.
    for (char* p = s->host; *p; ++p)
      if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  } else if (std::strcmp(key, "LOCKTYPE") == 0) {
    char c = firstUpper(value);
    // The first letter decides and both fields change together: "wait" gives 300 and 1, "n" gives
    // 400 and 0. With another letter or an empty value both keep what they had.
    if (c == 'N' || c == 'W') {
      s->lockBias = c == 'W' ? 300 : 400;
      s->waitLock = c == 'W' ? 1 : 0;
    }
  } else if (std::strcmp(key, "BTRMACOWNER") == 0) {
    copyText(s->btrmacOwner, value);
  } else if (std::strcmp(key, "TRNLOG") == 0) {
    copyText(s->trnLog, value);
  } else if (std::strcmp(key, "CONNSTRING") == 0) {
    copyText(s->connString, value);
  } else if (std::strcmp(key, "JOINOPTIMIZATION") == 0) {
    // Anything not starting with N or n, an empty value included, turns it on.
    s->joinOptimization = firstUpper(value) == 'N' ? 0 : 1;
  } else if (std::strcmp(key, "USETRNMGR") == 0) {
    // The whole text must match, in this case; another value leaves useTrnMgr as it was, and the
    // reader does not reset it either.
    if (std::strcmp(value, "KTMGR") == 0 || std::strcmp(value, "1") == 0)
      s->useTrnMgr = 1;
    else if (std::strcmp(value, "MSDTC") == 0 || std::strcmp(value, "2") == 0)
      s->useTrnMgr = 2;
  } else if (std::strcmp(key, "USENULLS") == 0) {
    // Only the exact text "0" gives 0; "00" and an empty value give 1.
    s->useNulls = std::strcmp(value, "0") == 0 ? 0 : 1;
  } else if (std::strcmp(key, "NLS_LANG") == 0) {
    copyText(s->nlsLang, value);
  } else if (std::strcmp(key, "MINIDUMP") == 0) {
    s->miniDump = leadingNumber(value);
    // Without this mark btrvReadReqIni sets miniDump back to 0 after the walk.
    s->miniDumpGiven = 1;
  } else if (std::strcmp(key, "DBGBRK") == 0) {
    if (firstUpper(value) == 'Y') s->dbgBrk = 1;
  }
  return 0;
}

int btrvReqRelease() { return 0; }
