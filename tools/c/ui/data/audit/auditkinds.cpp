// The process-wide list of event kinds.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "money/cp866lit.h"
#include "ui/app/exitproc.h"
#include "ui/data/audit/audit.h"

namespace {

// The mode decides what auditWrite stores: 1 and 2 the affected record alone, 3 that record
// followed by the caller's data, 4 the caller's data alone.
struct DefaultKind {
  int32_t id;
  int32_t mode;
  const char* name;
};

constexpr auto kEntered = cp866Lit("Ввод записи");
constexpr auto kUpdated = cp866Lit("Обновление записи");
constexpr auto kDeleted = cp866Lit("Удаление записи");
constexpr auto kProgramIn = cp866Lit("Вход в программу");
constexpr auto kProgramOut = cp866Lit("Выход из программы");
constexpr auto kProcBegin = cp866Lit("Начало процедуры");
constexpr auto kProcEnd = cp866Lit("Окончание процедуры");
constexpr auto kTrnInsert = cp866Lit("Транзакция ввода");
constexpr auto kTrnUpdate = cp866Lit("Транзакция изменения");
constexpr auto kTrnDelete = cp866Lit("Транзакция удаления");
constexpr auto kFailedLogin = cp866Lit("Неудачный вход в программу");

// 2, 3 and 4 are the record manager's insert, update and delete.
const DefaultKind kDefaults[] = {
    {2, 1, kEntered.data()},      {3, 3, kUpdated.data()},        {4, 2, kDeleted.data()},
    {1000, 4, kProgramIn.data()}, {1001, 4, kProgramOut.data()},  {1002, 4, kProcBegin.data()},
    {1003, 4, kProcEnd.data()},   {1004, 1, kTrnInsert.data()},   {1005, 3, kTrnUpdate.data()},
    {1006, 2, kTrnDelete.data()}, {1007, 4, kFailedLogin.data()},
};

// Serves both ringDone at exit and ringClear in auditInitKinds. The name lies inside the kind, so
// one delete releases everything.
int freeKind(void* element) {
  delete static_cast<AuditKind*>(element);
  return 0;
}

RingLockStore lockStore;
RingList* kinds = nullptr;

void freeKinds() {
  if (!kinds) return;
  ringDone(kinds, freeKind);
  delete kinds;
  kinds = nullptr;
}

// The list, made with its exit procedure the first time it is needed.
RingList* kindList() {
  if (kinds) return kinds;
  kinds = new (std::nothrow) RingList{};
  if (!kinds) return nullptr;
  ringInitLocked(kinds, 0, offsetof(AuditKind, link), &lockStore);
  exitProcAdd(freeKinds);
  return kinds;
}

// The user pointer is the address of an int32_t id, which the callers take from their own
// parameter.
int sameId(void* element, void* user) {
  return static_cast<AuditKind*>(element)->id == *static_cast<int32_t*>(user);
}

}  // namespace

// Adds a kind or redefines the one with the same id. All arguments are checked before the list is
// touched, so a refused call changes nothing.
int auditAddKind(int32_t id, int32_t mode, const char* name) {
  if (mode < 1 || mode > 4 || !name) return -1;
  const size_t length = std::strlen(name);
  if (length > static_cast<size_t>(kAuditKindNameMax)) return -1;
  RingList* list = kindList();
  if (!list) return -1;
  auto* kind = static_cast<AuditKind*>(ringFind(list, sameId, &id));
  if (!kind) {
    kind = new (std::nothrow) AuditKind{};
    if (!kind) return -1;
    kind->id = id;
    ringAppend(list, kind);
  }
  // An existing kind is overwritten in place, so a pointer got earlier from auditFindKind stays
  // valid and sees the new mode and name.
  kind->mode = mode;
  std::memcpy(kind->name, name, length + 1);
  return 0;
}

// Drops every kind, including those the program added, before adding the defaults. Pointers from
// auditFindKind are dangling afterwards, and the program's own kinds have to be added after this
// call.
int auditInitKinds() {
  if (RingList* list = kindList()) ringClear(list, freeKind);
  for (const DefaultKind& d : kDefaults) auditAddKind(d.id, d.mode, d.name);
  return 0;
}

// Does not make the list, so before auditInitKinds or auditAddKind has run each id gives null and
// auditWrite answers 1.
AuditKind* auditFindKind(int32_t id) {
  return kinds ? static_cast<AuditKind*>(ringFind(kinds, sameId, &id)) : nullptr;
}
