#include "appsvc/bapp.h"

#include "btrv/btrvcall.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "btrv/btrvtrn.h"
#include "btrv/dict/dict.h"
#include "btrv/trnlog.h"

bool bappSqlMode = false;

int bappInit() {
  btrvLoadReqSettings(nullptr);
  InitTrnLogEx("BtrieveSource", "MdbSource");
  const bool dictionary = dictInit() != 0;
  if (btrvReqSettings()->reqType == kBappSqlReqType) bappSqlMode = true;
  return dictionary ? 0 : -1;
}

void bappDone() {
  if (*btrvInTransactionPtr()) btrvAbortTran();
  btrvNotifyOp(kBtrvOpStop, -1);
  btrvCloseAll();
  CloseTrnLog();
  btrvStopAllClients();
  dictDone();
}
