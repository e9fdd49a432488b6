// The test runtime's channels: environment slots 23, 25 and 36.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "ktcomtest.h"

namespace {

// The configuration slot 25 gives unless a test sets another.
KtChannelRecord defaultLoaded() {
  // The braces give fields not assigned below, such as spx and domain, a defined starting value,
  // so a dump of this record is repeatable.
  KtChannelRecord r{};
  r.protocol = 2;
  r.server = "cfgsrv";
  r.keyPath = "keys";
  r.pipeName = "cfgpipe";
  r.ip = "10.0.0.9";
  r.lana = 3;
  r.port = 2001;
  r.termNumber = 4;
  r.user = "ivan";
  r.password = "cfgpwd";
  r.hostApp = "app";
  r.sbF2 = "f2";
  r.masterHost = "master";
  r.masterPort = 77;
  r.useClntNetInfo = 1;
  const uint8_t mac[6] = {0x0a, 0x1b, 0x2c, 0xd3, 0xe4, 0xf5};
  std::memcpy(r.mac, mac, 6);
  const uint8_t ip4[4] = {192, 168, 0, 7};
  std::memcpy(r.ip4, ip4, 4);
  std::strcpy(r.compName, "HOST1");
  std::strcpy(r.userName, "ivan.p");
  return r;
}

// One instance serves the whole process, and nothing in this file puts changed values back on its
// own.
KtComTestChannelConfig config{0, 0, defaultLoaded()};
// The configuration keeps bare pointers into these strings. A deque leaves its elements in place
// when it grows at the end, whereas a vector would move them and leave those pointers dangling.
std::deque<std::string> keptTexts;
std::vector<KtComTestChannelCall> calls;

// The quotes keep a null text, shown as -, apart from an empty one, shown as ''.
std::string text(const char* t) { return t ? std::string("'") + t + "'" : "-"; }

std::string dump(const KtChannelRecord* r) {
  if (!r) return "";
  char mac[32], ip[32];
  std::snprintf(mac, sizeof mac, "%02x%02x%02x%02x%02x%02x", r->mac[0], r->mac[1], r->mac[2],
                r->mac[3], r->mac[4], r->mac[5]);
  std::snprintf(ip, sizeof ip, "%d.%d.%d.%d", r->ip4[0], r->ip4[1], r->ip4[2], r->ip4[3]);
  // The reserved fields are not printed one by one. A nonzero value in one of them adds
  // RESERVED-SET at the end of the dump, so a normal dump ends after the user name.
  bool reservedZero = r->reserved1 == 0 && r->reserved2 == 0 && r->reserved3 == 0;
  for (uint8_t b : r->reserved4) reservedZero = reservedZero && b == 0;
  for (uint8_t b : r->reserved5) reservedZero = reservedZero && b == 0;
  return "v=" + std::to_string(r->version) + " protocol=" + std::to_string(r->protocol) +
         " server=" + text(r->server) + " keyPath=" + text(r->keyPath) +
         " pipe=" + text(r->pipeName) + " ip=" + text(r->ip) + " spx=" + text(r->spx) +
         " nb=" + text(r->nbPref) + " lana=" + std::to_string(r->lana) +
         " port=" + std::to_string(r->port) + " term=" + std::to_string(r->termNumber) +
         " user=" + text(r->user) + " domain=" + text(r->domain) + " pwd=" + text(r->password) +
         " hostApp=" + text(r->hostApp) + " userGiven=" + std::to_string(r->userGiven) +
         " f1=" + text(r->sbF1) + " f2=" + text(r->sbF2) + " f3=" + text(r->sbF3) +
         " sbPwd=" + text(r->sbPwd) + " master=" + text(r->masterHost) + ":" +
         std::to_string(r->masterPort) + " skip=" + text(r->skipList) +
         " check=" + std::to_string(r->checkServerVersion) +
         " cni=" + std::to_string(r->useClntNetInfo) + " mac=" + mac + " ip4=" + ip +
         " comp=" + text(r->compName) + " uname=" + text(r->userName) +
         (reservedZero ? "" : " RESERVED-SET");
}

// Slots 23 and 36 both end here. The out pointer is cleared first, so a configured failure leaves
// it null and the record untouched.
int32_t made(KtChannelRecord* r, IKtObj** out) {
  *out = nullptr;
  if (config.code != 0) return config.code;
  if (r) {
    // An unset text or a zero number means no override and keeps the caller's value. Port or
    // protocol 0 therefore cannot be forced this way.
    if (config.server) r->server = config.server;
    if (config.ip) r->ip = config.ip;
    if (config.pipeName) r->pipeName = config.pipeName;
    if (config.port) r->port = config.port;
    if (config.protocol) r->protocol = config.protocol;
  }
  *out = ktcomTestNewObj();
  return 0;
}

}  // namespace

int32_t ktcomTestEnvCreateChannel(KtComEnv*, KtChannelRecord* record, IKtObj** out) {
  // Recorded before made() writes its overrides, so the log shows the record as the caller passed
  // it, and failing calls are logged too.
  calls.push_back({23, "", dump(record)});
  return made(record, out);
}
int32_t ktcomTestEnvLoadChannelConfig(KtComEnv*, const char* name, KtChannelRecord* record) {
  calls.push_back({25, name ? name : "-", dump(record)});
  if (config.loadCode != 0) return config.loadCode;
  // The assignment replaces the whole record, so the caller's version is saved and put back. Only
  // the other fields come from the configuration.
  const uint16_t version = record->version;
  *record = config.loaded;
  record->version = version;
  return 0;
}
int32_t ktcomTestEnvOpenNamedChannel(KtComEnv*, const char* name, KtChannelRecord* record,
                                     IKtObj** out) {
  calls.push_back({36, name ? name : "-", dump(record)});
  return made(record, out);
}

KtComTestChannelConfig& ktcomTestChannelConfig() { return config; }
std::vector<KtComTestChannelCall>& ktcomTestChannelCalls() { return calls; }
std::string ktcomTestChannelDump(const KtChannelRecord* record) { return dump(record); }

// Takes key=value and splits at the first equals sign, so server=a=b sets the server to a=b. A
// missing sign or an unknown key gives false.
bool ktcomTestChannelSet(const char* setting) {
  const char* eq = std::strchr(setting, '=');
  if (!eq) return false;
  const std::string key(setting, eq);
  keptTexts.emplace_back(eq + 1);
  const char* value = keptTexts.back().c_str();
  // Parsed for every key, although only the numeric ones use it. Text without leading digits gives
  // 0, which made() reads as no override for port and protocol.
  const int32_t n = int32_t(std::strtol(value, nullptr, 10));
  if (key == "code")
    config.code = n;
  else if (key == "load-code")
    config.loadCode = n;
  else if (key == "server")
    config.server = value;
  else if (key == "ip")
    config.ip = value;
  else if (key == "pipe")
    config.pipeName = value;
  else if (key == "port")
    config.port = uint16_t(n);
  else if (key == "protocol")
    config.protocol = uint16_t(n);
  else if (key == "load-check")
    config.loaded.checkServerVersion = uint16_t(n);
  else if (key == "version")
    ktcomTestSetVersion(n);
  else
    return false;
  return true;
}

// Prints the calls in the order they came. Slot 23 has no name, so its lines show a blank before
// the colon.
void ktcomTestChannelReport(FILE* to) {
  for (const KtComTestChannelCall& c : calls)
    std::fprintf(to, "KTCOM channel %d %s: %s\n", c.slot, c.name.c_str(), c.record.c_str());
}
