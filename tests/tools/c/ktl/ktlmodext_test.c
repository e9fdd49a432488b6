/* An extension module of the loader tests: AddModuleObjects registers the
   procedure Twice through the table's slot 11, InitExec and DoneExec tell
   the host of their calls as messages 950 and 951.  Built with NO_ADD it
   has no AddModuleObjects. */
typedef int (*HostMsgFn)(int code, void* data);
typedef void* (*AddProcFn)(int type, const char* name, void (*routine)(void), unsigned flags);
typedef int (*GetParmFn)(int i, void** cell);
typedef void (*SetRetValFn)(int type, const void* native);
typedef int (*GetAsFn)(const void* cell, int type, void* native);

enum { kInteger = 1 };

static void* const* table;

__attribute__((visibility("default"))) int KtlSetCallBacks(void* const* t) {
  table = t;
  return 1;
}

#ifndef NO_ADD
static void twice(void) {
  void* cell = 0;
  int v = 0;
  if (((GetParmFn)table[3])(0, &cell) && cell) ((GetAsFn)table[220])(cell, kInteger, &v);
  v *= 2;
  ((SetRetValFn)table[6])(kInteger, &v);
}

__attribute__((visibility("default"))) void AddModuleObjects(void) {
  ((AddProcFn)table[11])(kInteger, "Twice", twice, 0);
}
#endif

__attribute__((visibility("default"))) void InitExec(void) { ((HostMsgFn)table[172])(950, 0); }

__attribute__((visibility("default"))) void DoneExec(void) { ((HostMsgFn)table[172])(951, 0); }
