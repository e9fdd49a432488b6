// Built-ins that ask the person at the screen or the hosting application:
// value input, menus, message lists, progress and long-action indicators,
// events and notifications, the console and the print settings.
//
// Each fills one record, sends one host message and turns the answer into
// its result; a host that does not answer leaves the defaults named with
// the records.  None raises by itself, except Menu on an array variable.
//
// Input (Getint ... GetNumeric, GetTrue): argument 0 is the variable; the
// record HostInputReq goes as 155, then as 10 unless the host set its
// handled marker.  A nonzero answer cancels: the variable keeps its value
// and the result is the record's result byte.  Otherwise the value is
// assigned and the result is whether that worked (GetTrue answers the BOOL
// entered).  GetMoney first asks 124 whether MONEY is edited in place.
#pragma once

#include <cstdint>

#include "ktl/ktlvalue.h"

inline constexpr int kMsgMenu = 28;
inline constexpr int kMsgProgressInit = 29;
inline constexpr int kMsgProgressUse = 30;
inline constexpr int kMsgProgressRemove = 31;
inline constexpr int kMsgSystem = 42;
inline constexpr int kMsgStandAlone = 45;
inline constexpr int kMsgTestEvent = 46;
inline constexpr int kMsgGui = 48;
inline constexpr int kMsgCmdArgs = 63;
inline constexpr int kMsgPrnInfoGet = 107;
inline constexpr int kMsgPrnInfoSet = 108;
inline constexpr int kMsgKtcomEnvironment = 121;
inline constexpr int kMsgValueOptions = 124;
inline constexpr int kMsgAddEvent = 128;
inline constexpr int kMsgErrBox = 135;
inline constexpr int kMsgActionEnd = 143;
inline constexpr int kMsgActionBegin = 152;
inline constexpr int kMsgUiMode = 164;
inline constexpr int kMsgActionChange = 168;
inline constexpr int kMsgNotify = 186;
inline constexpr int kMsgOpenConsole = 1001;
inline constexpr int kMsgCloseConsole = 1002;

// Data of 124: editInPlace above 0 lets GetMoney edit the variable itself.
struct KtlValueOptions {
  int32_t word0;
  uint8_t newDictionary;  // preset to 1
  uint8_t serverMode;
  int32_t editInPlace;
};

// Data of 28.  items is the first element cell of an array variable (with
// count), or null with array the TArray.  answer, preset to -2, receives
// the chosen item's index.
struct KtlMenuReq {
  ScriptValue* items;
  int32_t count;
  void* array;
  int32_t widest;
  int32_t rows;  // visible rows: the count, at most 15
  const char* title;
  const char* text;
  int32_t x, y;  // -1 unless given
  int32_t initial;
  int32_t answer;
};

// Data of 135.
struct KtlErrBoxReq {
  void* array;
  const char* title;
  int32_t buttons;
  int32_t ansiTexts;  // the state's code-page option
};

struct KtlProgressReq {  // 29
  int32_t total;
  const char* title;
  const char* text;
};

struct KtlActionReq {  // 152
  int32_t delayMs;
  const char* text;
  int32_t noWait;
  const char* text2;
};

struct KtlActionText {  // 168
  int32_t unused;
  const char* text;
};

// Data of 46: word 0 receives the key code, word 6 holds the time-out.
struct KtlEventReq {
  int32_t words[7];
};

// Data of 186.
struct KtlNotifyReq {
  int32_t receiverId;
  const char* receiver;
  const char* text;
  int32_t value;
  int32_t value2;  // 99 unless given
  int32_t value3;  // 99 unless given
};

struct KtlSystemReq {  // 42
  int32_t command;
  int32_t mode;
  const char* text;
};

// Data of 63: the host leaves the argument text in word 0.
struct KtlCmdArgsReq {
  const char* text;
  intptr_t words[5];
};

// Data of 121: word 0 the KTCOM environment, word 1 the RCW host object.
struct KtlKtcomEnvReq {
  void* environment;
  void* rcwHost;
};

// Data of 107 (filled by the host) and 108.
struct KtlPrnInfo {
  const char* printer;
  const char* settings;
  const char* device;
  uint8_t toFile;
};

void ktlBiGetint();
void ktlBiGetBigInt();
void ktlBiGetDouble();
void ktlBiGetMoney();
void ktlBiGetString();
void ktlBiGetStringR();
void ktlBiGetDate();
void ktlBiGetTime();
void ktlBiGetTrue();
void ktlBiGetNumeric();

void ktlBiMenu();
void ktlBiErrBox();
void ktlBiInitProgress();
void ktlBiUseProgress();
void ktlBiRemProgress();
void ktlBiBegAction();
void ktlBiChangeAction();
void ktlBiEndAction();
void ktlBiTestEvent();
void ktlBiAddEvent();
void ktlBiSendNotify();
void ktlBiSystem();
void ktlBiKtlOpenConsole();
void ktlBiKtlCloseConsole();
void ktlBiCmdArgs();
void ktlBiUserNumber();
void ktlBiIsStandAlone();
void ktlBiIsGUI();
void ktlBiGetUIMode();
void ktlBiUnderRCWHost();
void ktlBiGetPRNinfo();
void ktlBiSetPRNinfo();
void ktlBiKtlWait();
