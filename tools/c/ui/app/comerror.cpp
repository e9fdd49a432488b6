#include "ui/app/comerror.h"

#include <cstdio>
#include <string>

#include "console/msgbox.h"
#include "ktl/ktcom/ktcomobj.h"

namespace {

// The context of an application's lock, handed back when the holder ends.
class ErrorHolder {
 public:
  explicit ErrorHolder(KtComEnv* env) {
    if (!env) return;
    IKtComApp* app = ktEnvApp(env);
    lock_ = app ? ktAppLock(app) : nullptr;
    context_ = lock_ ? ktLockEnter(lock_) : nullptr;
    if (context_) ktContextErrorInfo(context_, list_.out());
  }
  ~ErrorHolder() {
    list_.reset();
    if (context_) ktLockLeave(lock_, context_);
  }
  IKtErrInfo* list() const { return list_.get(); }

 private:
  IKtComLock* lock_ = nullptr;
  IKtComContext* context_ = nullptr;
  TKtObjPtr list_;
};

}  // namespace

int comErrorText(KtComEnv* env, int32_t code, const char* title, int flags, int mode) {
  if (code == 0) return 0;
  std::string lines = title ? title : "";
  const int32_t cp = mode != 0 ? 1 : 0;
  {
    ErrorHolder holder(env);
    const int32_t n = holder.list() ? ktErrCount(holder.list()) : 0;
    char tail[64];
    for (int32_t i = 0; i < n; ++i) {
      const char* text = ktErrText(holder.list(), i, cp);
      std::snprintf(tail, sizeof tail, " (code = %d, level = %d)", ktErrCode(holder.list(), i),
                    ktErrLevel(holder.list(), i));
      lines += '|';
      lines += text ? text : "";
      lines += tail;
    }
    if (n <= 0) {
      std::snprintf(tail, sizeof tail, "|KTCom exception (code = %d)", code);
      lines += tail;
    }
  }
  return msgBoxf(flags, "%s", lines.c_str());
}

int comErrorBox(KtComEnv* env, int32_t code) {
  return comErrorText(env, code, "KTCOM errors", 16, 0);
}
