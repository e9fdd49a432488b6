// The record layer's resource managers and their registration with the
// outside transaction manager.
#include <algorithm>
#include <string>
#include <vector>

#include "appsvc/bapp.h"
#include "btrv/btrvmaint.h"
#include "btrv/btrvtrn.h"
#include "ui/app/ktrtl.h"
#include "ui/data/frame/kttrnmgr.h"
#include "ui/data/frame/trnmgr.h"

namespace {

// The object over the plain record the transaction manager sees.  The
// record is a base of its own, so that the forwarding functions reach the
// object from the record's address by a plain downcast.
class CKtResourceMgr : private tagKtResourceMgr {
 public:
  CKtResourceMgr() : tagKtResourceMgr{&kForwarding, this} {}
  virtual ~CKtResourceMgr() = default;
  CKtResourceMgr(const CKtResourceMgr&) = delete;
  CKtResourceMgr& operator=(const CKtResourceMgr&) = delete;

  virtual int32_t begin(int32_t mode) = 0;
  virtual int32_t commit() = 0;
  virtual int32_t abort() = 0;
  virtual int32_t query() = 0;
  virtual int32_t queryWord(int32_t value) = 0;
  virtual int32_t queryText(char* buffer, int32_t size) = 0;
  virtual int32_t start() = 0;
  virtual int32_t stop() = 0;

  tagKtResourceMgr* record() { return this; }

 private:
  static CKtResourceMgr* of(tagKtResourceMgr* r) { return static_cast<CKtResourceMgr*>(r); }
  static const KtResourceMgrTable kForwarding;
};

const KtResourceMgrTable CKtResourceMgr::kForwarding = {
    [](tagKtResourceMgr* r, int32_t mode) { return of(r)->begin(mode); },
    [](tagKtResourceMgr* r) { return of(r)->commit(); },
    [](tagKtResourceMgr* r) { return of(r)->abort(); },
    [](tagKtResourceMgr* r) { return of(r)->query(); },
    [](tagKtResourceMgr* r, int32_t value) { return of(r)->queryWord(value); },
    [](tagKtResourceMgr* r, char* buffer, int32_t size) { return of(r)->queryText(buffer, size); },
    [](tagKtResourceMgr* r) { return of(r)->start(); },
    [](tagKtResourceMgr* r) { return of(r)->stop(); },
};

class CRscMgr final : public CKtResourceMgr {
 public:
  explicit CRscMgr(uint16_t client) : client_(client) {}

  int32_t begin(int32_t mode) override {
    return onClient([&] { return btrvBeginTransaction(mode, client_); });
  }
  int32_t commit() override {
    return onClient([&] { return btrvEndTransaction(client_); });
  }
  int32_t abort() override {
    return onClient([&] { return btrvAbortTransaction(client_); });
  }
  int32_t query() override { return 1; }
  int32_t queryWord(int32_t) override { return 1; }
  int32_t queryText(char* buffer, int32_t size) override {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  int32_t start() override { return KTRTLInit() != 0 ? 1 : 0; }
  int32_t stop() override {
    KTRTLDone();
    return 0;
  }

  uint16_t client() const { return client_; }

 private:
  // The call with the manager's client current, 1 for a non-zero status.
  template <typename Call>
  int32_t onClient(Call call) {
    const int32_t previous = btrvSwitchClient(client_);
    const int32_t status = call();
    btrvSwitchClient(static_cast<uint16_t>(previous));
    return status != 0 ? 1 : 0;
  }

  uint16_t client_;
};

CRscMgr mainManager{0};
std::vector<CRscMgr*> managers;

std::string managerName(int client) {
  std::string name = bappSqlMode ? "SqlRscMgr" : "BtrieveRscMgr";
  if (client >= 0) name += "_" + std::to_string(client);
  return name;
}

// Lists the manager and hands it to the transaction manager under the name.
bool enlist(CRscMgr* manager, const std::string& name) {
  managers.push_back(manager);
  TrnMgrInterface* intf = trnMgrInterface();
  return intf && intf->registerRscMgr(manager->record(), name.c_str(), 0) == 0;
}

// Every manager but the static main one came from the heap, a client 0
// registered again included.
void dismiss(CRscMgr* manager) {
  if (TrnMgrInterface* intf = trnMgrInterface()) intf->unregisterRscMgr(manager->record());
  if (manager != &mainManager) delete manager;
}

}  // namespace

bool resMgrRegisterMain() {
  if (!trnMgrBound()) return false;
  const std::string name = managerName(-1);
  if (TrnMgrInterface* intf = trnMgrInterface()) {
    int32_t found = 0;
    intf->findRscMgr(name.c_str(), &found);
    if (found) return false;
  }
  return enlist(&mainManager, name);
}

bool resMgrRegister(uint16_t client) {
  if (!trnMgrBound()) return false;
  return enlist(new CRscMgr(client), managerName(client));
}

void resMgrUnregister(uint16_t client) {
  auto at = std::find_if(managers.begin(), managers.end(),
                         [client](const CRscMgr* m) { return m->client() == client; });
  if (at == managers.end()) return;
  CRscMgr* manager = *at;
  managers.erase(at);
  dismiss(manager);
}

void resMgrUnregisterAll() {
  if (!trnMgrBound()) return;
  for (CRscMgr* manager : managers) dismiss(manager);
  managers.clear();
  trnMgrRelease();
}
