/*
 * Shows the errors of a failed KTCOM call in one message box, a line for each list entry, or a
 * single line with the code when there is no entry.
 */
#include "ui/app/comerror.h"

#include <cstdio>
#include <string>

#include "console/msgbox.h"
#include "ktl/ktcom/ktcomobj.h"

namespace {

// The error list of the lock's context, released before the lock is left.
class ErrorHolder {
 public:
  explicit ErrorHolder(KtComEnv* env) : lock_(env) {
    if (lock_.context()) ktContextErrorInfo(lock_.context(), list_.out());
  }
  IKtErrInfo* list() const { return list_.get(); }

 private:
  // Has to stay declared before list_: members are destroyed in reverse order, so the list goes
  // while the lock is still held.
  TKtComLockGuard lock_;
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
  // The holder's block has ended, so the lock is not held while the box waits for the user.
  return msgBoxf(flags, "%s", lines.c_str());
}

int comErrorBox(KtComEnv* env, int32_t code) {
  return comErrorText(env, code, "KTCOM errors", 16, 0);
}
