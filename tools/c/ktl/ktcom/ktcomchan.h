// Channels to a remote KTCOM host: the channel record the runtime fills
// and reads, and the environment slots that take it.
//
// The record is natural here: its fields in their order, each aligned,
// texts as pointers, the fixed arrays kept (MAC 6 bytes, IPv4 4, computer
// name 31, user name 257, each name NUL-terminated).  The caller zeroes it
// and sets the version; it holds the texts of the call only and is wiped
// after it (the password and sbPwd travel in it).
//
// Environment slots: 23 creates a channel from a record, 25 fills a
// record from the named configuration, 36 opens a named channel (with a
// record, or with none); each answers 0 or a KTCOM code, the channel in
// out with one reference.
#pragma once

#include <cstdint>

#include "ktl/ktcom/ktcom.h"

inline constexpr uint16_t kChannelRecordVersion = 5;

struct KtChannelRecord {
  uint16_t version;
  uint16_t protocol;  // 1, 2, 4 or 8
  const char* server;
  const char* keyPath;
  const char* pipeName;
  const char* ip;
  const char* spx;
  const char* nbPref;
  uint16_t lana;
  uint16_t port;
  uint16_t termNumber;
  const char* user;
  const char* domain;
  const char* password;
  const char* hostApp;
  uint16_t reserved1;
  uint16_t userGiven;  // 1 when the user is a non-empty text
  const char* sbF1;
  const char* sbF2;
  const char* sbF3;
  const char* sbPwd;
  uint16_t reserved2;
  const char* masterHost;
  uint16_t masterPort;
  const char* skipList;
  uint16_t checkServerVersion;
  uint32_t reserved3;
  uint32_t useClntNetInfo;
  uint8_t mac[6];
  uint8_t ip4[4];
  uint8_t reserved4[16];
  char compName[31];
  uint8_t reserved5[225];
  char userName[257];
};

inline int32_t ktEnvCreateChannel(KtComEnv* e, KtChannelRecord* record, IKtObj** out) {
  return ktEnvCall<int32_t>(e, 23, record, out);
}
inline int32_t ktEnvLoadChannelConfig(KtComEnv* e, const char* name, KtChannelRecord* record) {
  return ktEnvCall<int32_t>(e, 25, name, record);
}
inline int32_t ktEnvOpenNamedChannel(KtComEnv* e, const char* name, KtChannelRecord* record,
                                     IKtObj** out) {
  return ktEnvCall<int32_t>(e, 36, name, record, out);
}
