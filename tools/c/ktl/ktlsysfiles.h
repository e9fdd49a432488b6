// Built-ins for files and paths, the environment, settings files, locale
// data, host properties, the machine and process, the interpreter's
// version and work buffer, and starting programs.
//
// Directory lists are the host settings of the state (2 the record-file
// list, 3 the macro list, 4 the text-file list, 5 the DBF-file list).  File
// names in arguments are limited as their fixed buffers were: a text at
// its limit raises runtime error 42 with the argument-length message.
// Everything else answers the empty value of its result type.
//
// There is no KTCOM environment object here: message 121 is sent, but the
// home directory is the environment variable KTHOME and the user name is
// empty.  Run finds the program along PATH (procFindInPath: executable
// files only, a bare name never from the current directory) and sends 20;
// the host runs it from an argument vector and stores the result.
// GetIniFileValue never traces the values it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kMsgRunProgram = 20;
inline constexpr int kMsgLocaleInfo = 149;
inline constexpr int kMsgLangId = 150;
inline constexpr int kMsgSystemInfo = 187;

// The station record of 187, in its fixed layout.
struct KtlStationInfo {
  uint8_t mac[6];
  uint8_t ip4[4];
  uint8_t unused[16];
  char computer[256];  // may come back unterminated
  char user[257];
};
static_assert(sizeof(KtlStationInfo) == 539, "the station record is 539 bytes");
static_assert(offsetof(KtlStationInfo, ip4) == 6 && offsetof(KtlStationInfo, computer) == 26 &&
                  offsetof(KtlStationInfo, user) == 282,
              "the station record keeps its offsets");

struct KtlSystemInfoReq {
  int32_t kind;  // 10 to 14
  int32_t flag;
  KtlStationInfo station;  // zeroed
};

struct KtlLocaleReq {  // 149
  int32_t which;
  int32_t item;
  char* buffer;
  int32_t size;
};

// Data of 169 for properties; the first three words are a KtlSettingRec.
struct KtlPropertyRec {
  int32_t op;  // 0 get, 1 set
  const char* name;
  const char* value;
  const void* done;  // set by the host when a property was set
};

struct KtlRunReq {  // 20
  const char* program;
  const char* args;
  const char* dir;
  const char* show;
  int32_t result;  // preset to -1
};

// Finds the program along PATH as Run does and asks the host to start it
// (message 20): -1 when it is not found, else the host's answer.
int32_t ktlStartProgram(const char* program, const char* args, const char* dir,
                        const char* show);

// The home directory: KTHOME, else empty.
std::string ktlHomeDir();

void ktlBiExistFile();
void ktlBiDelFile();
void ktlBiSplitFile();
void ktlBiMergeFile();
void ktlBiFindPath();
void ktlBiGetSysDir();
void ktlBiGetEnv();
void ktlBiGetIniFileValue();
void ktlBiGetUserName();
void ktlBiGetLocaleInfo();
void ktlBiGetLangId();
void ktlBiSysGetProperty();
void ktlBiSysPutProperty();
void ktlBiGetSystemInfo();
void ktlBiRun();
void ktlBiVersion();
void ktlBiMemSize();
void ktlBiGetBuffSize();
void ktlBiSetBuffSize();
