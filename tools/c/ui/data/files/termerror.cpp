// The last error of the terminal file services and its texts.
#include <cstring>
#include <mutex>
#include <string>

#include "data/files/termfiles.h"
#include "money/cp866lit.h"

// termErrorText hands this pointer to its callers, so the stored text must outlive the call.
#define OEM(text) cp866Stored<cp866Lit(text)>.data()

namespace {

// Guards lastCode and lastName; errnoText is per thread and needs no lock.
std::mutex errorLock;
int32_t lastCode = 0;
std::string lastName;
thread_local std::string errnoText;

}  // namespace

void termSetError(int32_t code, const char* name) {
  std::lock_guard<std::mutex> hold(errorLock);
  lastCode = code;
  lastName = name ? name : "";
}

int32_t termLastError() {
  std::lock_guard<std::mutex> hold(errorLock);
  return lastCode;
}

// Copies the name under the lock, since another thread may replace lastName at any moment. The
// pointer holds until this thread's next call.
const char* termLastErrorName() {
  static thread_local std::string copy;
  std::lock_guard<std::mutex> hold(errorLock);
  copy = lastName;
  return copy.c_str();
}

const char* termErrorText(int32_t code) {
  switch (code) {
    case kTermErrBreak:
      return OEM("Прерывание пользователя");
    case kTermErrIo:
      return OEM("Ошибка ввод/вывода при выполнении операции на терминале");
    case kTermErrNoTerminal:
      return OEM("Расширение терминала KTEXTT.D32 отсутствует или имеет устаревшую версию");
    case kTermErrNotFound:
      return OEM("Файл не найден");
    case kTermErrNoMemory:
      return OEM("Недостаточно памяти");
    default:
      break;
  }
  if (code <= 0) return nullptr;
  // Kept in a per-thread string; the next errno text asked for on this thread replaces it.
  errnoText = std::strerror(code);
  return errnoText.c_str();
}

const char* termLastErrorMessage() {
  const int32_t code = termLastError();
  // The break has a text in termErrorText, but a stop chosen by the user is not shown as an error.
  if (code == kTermErrBreak || code == kTermErrDeclined) return nullptr;
  return termErrorText(code);
}
