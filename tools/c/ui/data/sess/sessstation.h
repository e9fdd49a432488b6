// The identity of the station a process serves, and text forms of MAC and
// IPv4 addresses.
//
// sessStation, the process's station record (long form), is set and read
// with sessSetStation / sessCopyStation (539 bytes) or their short forms
// (314 bytes; the name cut at its first "." and to 31 bytes).  Setting a
// null record asks the console driver, which here supplies nothing: the
// record stays as it was.
// sessGetStationInfo / sessGetStationInfoShort fill a record from this
// machine: the MAC address of the first interface that is up, not the
// loopback and has a non-zero address; that interface's IPv4 address, else
// the first address of the host name; the DNS name (the canonical name of
// the host, else the node name) or the NetBIOS form (the node name cut at
// ".", at most 30 bytes, upper case); the user of the effective user id,
// else $USER.
// Codes: sessGetMacAddress 0 found, 1 none or a null output, 4 the query
// failed; sessGetIpAddress 0, 1 null output or no address, 5 the lookup
// failed; the name functions 0, or 1 on failure, a null buffer or a name
// that does not fit (sizes 31, 256 and 257 unless the given size is below
// them and above 0).
//
// sessMacText (out, text, separator) reads six hexadecimal numbers split by
// the separator into six bytes (each number's low byte); sessIpText four
// decimal numbers split by "."; both answer 1 for a null output or a null
// or empty text, 2 when a number is missing, else 0.  sessMacFormat writes
// six two-digit upper-case hexadecimal numbers split by the separator (none
// for a zero separator) into 18 bytes, sessIpFormat "%d.%d.%d.%d" into 16.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct StationInfo {
  uint8_t mac[6];
  uint8_t address[20];  // IPv4 in the first 4 bytes, network order
  char dnsName[256];
  char userName[257];
};
struct StationInfoShort {
  uint8_t mac[6];
  uint8_t address[20];
  char computerName[31];
  char userName[257];
};
#pragma pack(pop)
static_assert(sizeof(StationInfo) == 539 && sizeof(StationInfoShort) == 314);

inline constexpr std::size_t kSessMacTextSize = 18;
inline constexpr std::size_t kSessIpTextSize = 16;

void sessSetStation(const StationInfo* station);
void sessSetStationShort(const StationInfoShort* station);
void sessCopyStation(StationInfo* out);
void sessCopyStationShort(StationInfoShort* out);
void sessGetStationInfo(StationInfo* out);
void sessGetStationInfoShort(StationInfoShort* out);

int sessGetMacAddress(uint8_t* out);
int sessGetIpAddress(uint8_t* out);
int sessGetNetbiosName(char* buffer, int size);
int sessGetComputerName(char* buffer, int size);
int sessGetUserName(char* buffer, int size);

int sessMacText(uint8_t* out, const char* text, char separator);
int sessIpText(uint8_t* out, const char* text);
char* sessMacFormat(char* out, const uint8_t* mac, char separator);
char* sessIpFormat(char* out, const uint8_t* address);
