// The add-in host and the data-provider registry of the console
// application, and its server-mode marker and direct-call test.
//
// Add-ins are KTCOM objects named in "ktaddins.ini" of the start
// directory (keys beginning with "ADDIN", values "module, class"; module
// "rcwhost" makes a script add-in run by TRcwHost).  They hear
// OnStartApp (a failure or false removes the add-in), OnQueryExitApp,
// OnCreateWindow and OnStopApp.  A failure of OnStartApp, OnStopApp or
// OnCreateWindow goes to the error information (its code at level 2
// unless it is 1, then the event's name at level 0) and the KTCOM error
// box; OnQueryExitApp failures are not reported.
//
// A provider string is a kind word ("#KTCOM", "#KTDS", "#KTL", compared by
// prefix) and '/' options: /i module or connection text ("KtFm" when not
// given), /f /c /n /p texts, /t a number, /e the entry ("SysExecCommand"
// when not given), /o /w flags.  A value is "[[...]]", "..." (a doubled
// quote for one) or the text up to the next '/' without trailing blanks,
// cut at 256 characters; an unclosed bracket or quote takes the rest.
// providerCreate asks the providers in order; when none serves the string
// the error information gets code 1 with the string and code 2 with
// "Поставщик данных для заданной строки соединения не найден", and the
// answer is 1.
//
// Everything goes through addinsEnvironment, which the console host
// answers as null: then no add-in or provider is ever made.
#pragma once

#include <cstdint>
#include <string>

#include "ktl/ktcom/ktcom.h"

// The parsed form of a provider string or a "#KTL" description.
struct AddinDescription {
  std::string kindWord, iText, fText, cText, nText, pText, eText;
  int32_t number = 0;
  uint8_t oFlag = 0, wFlag = 0;
};
AddinDescription addinParse(const char* text);

// The KTCOM environment the add-ins and providers use; null by default.
extern KtComEnv* (*addinsEnvironment)();

void appSetServerMode(int mode);
// With an environment of version 13 or later, the terminal's version
// record checked against the name (verTermCheck).
void appCheckServerVersion(const char* name);
bool termDirectMode();

void addinsLoad();
void addinsStop();
bool addinsQueryExit();
void addinsWindowCreated(IKtObj* window);
// The number of add-ins in the list.
int addinsCount();
void addinsFsrvReset();

struct ProviderRecord;
typedef int32_t (*ProviderFn)(const char* text, KtComEnv* env, const char* text2,
                              const void* hostRecord, intptr_t word, ProviderRecord* self,
                              intptr_t word2, IKtObj** out);
struct ProviderRecord {
  ProviderFn fn;
};
inline constexpr int32_t kProviderNotMine = 18;

int32_t providerCreate(KtComEnv* env, const char* text, const void* hostRecord, intptr_t word,
                       intptr_t word2, IKtObj** out);
void providerAdd(ProviderRecord* record);
void providerRemove(ProviderRecord* record);
void providerReset();
bool providerLookup(const char* text, IKtObj** out);
int32_t providerDefault(const char* text, KtComEnv* env, const char* text2, const void* hostRecord,
                        intptr_t word, ProviderRecord* self, intptr_t word2, IKtObj** out);

// The KTCOM message the provider handler answers: 0x80018208 with four
// arguments, the connection text as argument 2, the object into 3.
inline constexpr uint32_t kProviderMessage = 0x80018208u;
struct KtComMessage {
  uint32_t id;
  IKtArgs* args;
};
int32_t providerMessageHandler(KtComMessage* message);
// The "#KTL" description handler: false for other texts.
bool addinKtlDescription(intptr_t word1, intptr_t word2, IKtObj* caller, const char* text);

// The handler record of the site object: {0, the "#KTL" description
// handler, the provider message handler}.
struct AddinsHandlerRecord {
  intptr_t reserved;
  bool (*describe)(intptr_t, intptr_t, IKtObj*, const char*);
  int32_t (*message)(KtComMessage*);
};
const void* addinsHandlerRecord();

// Sets the console's seams to these (addinsLoadFsrv, hostAddinRecord,
// termDirectCallMode).
void hostInstallAddins();
