/*
 * Keeps one station record for the process and can work out the same data from the Linux machine
 * through getifaddrs, the resolver, uname and the password database. The set and copy functions
 * touch only the kept record. The sessGet functions query the machine at each call and do not
 * store the result, so a caller who wants it kept passes it to sessSetStation. The text functions
 * for addresses depend on neither.
 */
#include "ui/data/sess/sessstation.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// All zero until one of the set functions fills it; no lock guards it.
StationInfo station{};

constexpr std::size_t kNetbiosMax = 30;

// The buffer size a name function writes: its own size unless the caller
// gives a smaller one above 0.
int sizeFor(int given, int full) { return given > 0 && given < full ? given : full; }

int putName(char* buffer, int size, const std::string& name) {
  if (!buffer) return 1;
  // A name that does not fit is refused rather than cut: 31 bytes take at most 30 characters. The
  // buffer is left empty then.
  if (name.empty() || name.size() + 1 > static_cast<std::size_t>(size)) {
    buffer[0] = 0;
    return 1;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return 0;
}

std::string nodeName() {
  struct utsname u;
  return ::uname(&u) == 0 ? std::string(u.nodename) : std::string();
}

bool nonZero(const unsigned char* bytes, std::size_t n) {
  return std::any_of(bytes, bytes + n, [](unsigned char b) { return b != 0; });
}

// Owns the list on every return path. Pointers from stationInterface lead into it and must not
// outlive it.
struct Interfaces {
  ifaddrs* list = nullptr;
  ~Interfaces() {
    if (list) ::freeifaddrs(list);
  }
};

// The first interface that is up, not the loopback, with a non-zero
// hardware address.
const ifaddrs* stationInterface(const Interfaces& all) {
  for (const ifaddrs* i = all.list; i; i = i->ifa_next) {
    // The AF_PACKET entries are the ones with the hardware address; an entry may also have no
    // address at all.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
    // Hardware addresses can be longer than six bytes; only the first six are judged, the same
    // ones sessGetMacAddress copies.
    if (ll->sll_halen == 0 || !nonZero(ll->sll_addr, std::min<std::size_t>(ll->sll_halen, 6)))
      continue;
    return i;
  }
  return nullptr;
}

// The host name's first IPv4 address through the resolver.
int hostAddress(uint8_t* out) {
  char host[256] = {};
  // The last byte of the zeroed buffer is held back, so the name is terminated even if it was cut.
  if (::gethostname(host, sizeof host - 1) != 0) return 5;
  addrinfo hints{};
  // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return 5;
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  std::memcpy(out, &in->sin_addr, 4);
  ::freeaddrinfo(found);
  return 0;
}

std::string canonicalName() {
  const std::string node = nodeName();
  if (node.empty()) return node;
  addrinfo hints{};
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  // The node name stands unless the resolver supplies a non-empty canonical name.
  std::string name = node;
  if (::getaddrinfo(node.c_str(), nullptr, &hints, &found) == 0 && found) {
    if (found->ai_canonname && *found->ai_canonname) name = found->ai_canonname;
    ::freeaddrinfo(found);
  }
  return name;
}

std::string userName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may answer -1 when there is no fixed limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives status 0 with a null result, so both are tested. The name points
  // into the local buffer and is copied into the returned string.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name && *found->pw_name)
    return found->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

void cutAtDot(char* name) {
  if (char* dot = std::strchr(name, '.')) *dot = 0;
}

// Reads a number as the scanner's %x or %d would: blanks first, a sign,
// for hexadecimal an optional 0x, then at least one digit.
bool scanNumber(const char*& at, int base, long* value) {
  while (std::isspace(static_cast<unsigned char>(*at))) ++at;
  const char* start = at;
  char* end = nullptr;
  *value = std::strtol(start, &end, base);
  // No digits were read, so the position stays where the number should have begun.
  if (end == start) return false;
  at = end;
  return true;
}

// Matches one separator as the scanner does: a blank matches any run of
// blanks, anything else itself.
bool scanSeparator(const char*& at, char separator) {
  // A blank separator matches even when there is no blank at all, so this branch cannot fail.
  if (std::isspace(static_cast<unsigned char>(separator))) {
    while (std::isspace(static_cast<unsigned char>(*at))) ++at;
    return true;
  }
  if (*at != separator) return false;
  ++at;
  return true;
}

// The numbers go to a local array first, so the output changes only when all of them were read.
// Text behind the last number is ignored, and a number too big for a byte keeps its low byte:
// decimal 300 is stored as 300 - 256 = 44. The count must not exceed 6.
int scanNumbers(uint8_t* out, const char* text, int count, int base, char separator) {
  if (!out || !text || !*text) return 1;
  uint8_t bytes[6] = {};
  const char* at = text;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !scanSeparator(at, separator)) return 2;
    long value = 0;
    if (!scanNumber(at, base, &value)) return 2;
    bytes[i] = static_cast<uint8_t>(value & 0xFF);
  }
  std::memcpy(out, bytes, static_cast<std::size_t>(count));
  return 0;
}

}  // namespace

void sessSetStation(const StationInfo* info) {
  if (info) station = *info;
}

void sessSetStationShort(const StationInfoShort* info) {
  if (!info) return;
  // Clears the long record first, so no tail of an earlier, longer name survives behind the short
  // one.
  station = {};
  std::memcpy(station.mac, info->mac, sizeof station.mac);
  std::memcpy(station.address, info->address, sizeof station.address);
  std::memcpy(station.dnsName, info->computerName, sizeof info->computerName);
  // The terminator must be in place before cutAtDot searches the name.
  station.dnsName[sizeof info->computerName - 1] = 0;
  std::memcpy(station.userName, info->userName, sizeof info->userName);
  station.userName[sizeof station.userName - 1] = 0;
  cutAtDot(station.dnsName);
}

void sessCopyStation(StationInfo* out) {
  if (out) *out = station;
}

void sessCopyStationShort(StationInfoShort* out) {
  if (!out) return;
  *out = {};
  std::memcpy(out->mac, station.mac, sizeof out->mac);
  std::memcpy(out->address, station.address, sizeof out->address);
  // One byte less than the field is copied; the zeroed last byte terminates a name that was cut to
  // 30 characters.
  std::memcpy(out->computerName, station.dnsName, sizeof out->computerName - 1);
  std::memcpy(out->userName, station.userName, sizeof out->userName - 1);
  cutAtDot(out->computerName);
}

void sessGetStationInfo(StationInfo* out) {
  if (!out) return;
  *out = {};
  // The codes are dropped: a failed query leaves its field zero or empty, and the others are still
  // filled.
  sessGetMacAddress(out->mac);
  sessGetIpAddress(out->address);
  sessGetComputerName(out->dnsName, sizeof out->dnsName);
  sessGetUserName(out->userName, sizeof out->userName);
}

void sessGetStationInfoShort(StationInfoShort* out) {
  if (!out) return;
  *out = {};
  sessGetMacAddress(out->mac);
  sessGetIpAddress(out->address);
  sessGetNetbiosName(out->computerName, sizeof out->computerName);
  sessGetUserName(out->userName, sizeof out->userName);
}

int sessGetMacAddress(uint8_t* out) {
  if (!out) return 1;
  // Cleared before the query, so a failure leaves zeros and an address shorter than six bytes is
  // padded with them.
  std::memset(out, 0, 6);
  Interfaces all;
  if (::getifaddrs(&all.list) != 0) return 4;
  const ifaddrs* i = stationInterface(all);
  if (!i) return 1;
  const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
  std::memcpy(out, ll->sll_addr, std::min<std::size_t>(ll->sll_halen, 6));
  return 0;
}

int sessGetIpAddress(uint8_t* out) {
  if (!out) return 1;
  Interfaces all;
  if (::getifaddrs(&all.list) == 0) {
    if (const ifaddrs* iface = stationInterface(all)) {
      // getifaddrs lists an interface once per address, so the IPv4 entry is found by the name of
      // the chosen interface. If it has none, the host name is looked up instead.
      for (const ifaddrs* i = all.list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if (std::strcmp(i->ifa_name, iface->ifa_name) != 0) continue;
        std::memcpy(out, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, 4);
        return 0;
      }
    }
  }
  return hostAddress(out);
}

int sessGetNetbiosName(char* buffer, int size) {
  std::string name = nodeName();
  // Without a dot find answers npos, and the minimum is then the 30-byte limit.
  name = name.substr(0, std::min(name.find('.'), kNetbiosMax));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A size of 0, below 0 or above 31 counts as 31, so the buffer must really have that many bytes.
  return putName(buffer, sizeFor(size, 31), name);
}

int sessGetComputerName(char* buffer, int size) {
  return putName(buffer, sizeFor(size, 256), canonicalName());
}

int sessGetUserName(char* buffer, int size) {
  return putName(buffer, sizeFor(size, 257), userName());
}

int sessMacText(uint8_t* out, const char* text, char separator) {
  return scanNumbers(out, text, 6, 16, separator);
}

int sessIpText(uint8_t* out, const char* text) { return scanNumbers(out, text, 4, 10, '.'); }

char* sessMacFormat(char* out, const uint8_t* mac, char separator) {
  char* at = out;
  for (int i = 0; i < 6; ++i) {
    if (i > 0 && separator) *at++ = separator;
    // Two digits and a terminator, which the next round overwrites. With a separator the text
    // takes 12 + 5 + 1 = 18 bytes.
    std::snprintf(at, 3, "%02X", mac[i]);
    at += 2;
  }
  *at = 0;
  return out;
}

char* sessIpFormat(char* out, const uint8_t* address) {
  // The longest text has four numbers of three digits, three dots and a terminator: 16 bytes.
  std::snprintf(out, kSessIpTextSize, "%d.%d.%d.%d", address[0], address[1], address[2],
                address[3]);
  return out;
}
