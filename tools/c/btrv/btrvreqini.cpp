// Reading the request settings file.  isamgate (KT_ISAMGATE) has no
// reader: its settings keep their load values.
#ifndef KT_ISAMGATE
#include "appsvc/cfgreadini.h"
#include "btrv/btrvreq.h"

namespace {

// What every read starts from; the other fields keep their values.
const struct {
  int32_t BtrvReqSettings::*field;
  int32_t value;
} readerDefaults[] = {
    {&BtrvReqSettings::repCount, 100},   {&BtrvReqSettings::sleepTime, 500},
    {&BtrvReqSettings::randomTime, 200}, {&BtrvReqSettings::noConcurrentTrn, 0},
    {&BtrvReqSettings::lockBias, 400},   {&BtrvReqSettings::waitLock, 0},
    {&BtrvReqSettings::opRepCount, 1},   {&BtrvReqSettings::opSleepTime, 0},
    {&BtrvReqSettings::optLock, 1},      {&BtrvReqSettings::testMode, 0},
    {&BtrvReqSettings::dbgRmt, 0},       {&BtrvReqSettings::dbgBrk, 0},
};

}  // namespace

int btrvReadReqIni(const char* fileName, BtrvReqSettings* s) {
  for (const auto& d : readerDefaults) s->*d.field = d.value;
  s->miniDumpGiven = 0;
  int rc = cfgReadIni(fileName ? fileName : "ktreq.ini", btrvReqIniKey, s);
  s->nlsLangSpare = 0;
  if (!s->miniDumpGiven) s->miniDump = 0;
  return rc;
}

int btrvLoadReqSettings(const char* fileName) {
  btrvReadReqIni(fileName, btrvReqSettings());
  return 0;
}
#endif
