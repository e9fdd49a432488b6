/* Extension libraries of the binding tests, one source built with
   different answers: ANSWER for KtlSetCallBacks (none with NO_CALLBACKS),
   DLM_ANSWER for DlmMain (1, 0) (no DlmMain without it).  DlmMain tells
   the host of each call as message 900 + its first argument, through the
   table's host-message slot. */
typedef int (*HostMsgFn)(int code, void* data);

#ifndef NO_CALLBACKS
static void* const* table;

__attribute__((visibility("default"))) int KtlSetCallBacks(void* const* t) {
  table = t;
  return ANSWER;
}
#endif

#ifdef DLM_ANSWER
__attribute__((visibility("default"))) int DlmMain(int reason, int unused) {
  (void)unused;
  ((HostMsgFn)table[172])(900 + reason, 0);
  return reason == 1 ? DLM_ANSWER : 0;
}
#endif

#ifndef NO_CALLBACKS
/* Reads past the end of a bounds-checked array through the table: the
   runtime error unwinds through this frame. */
__attribute__((visibility("default"))) void ExtReadPastEnd(void* array) {
  ((int (*)(void*, int))table[225])(array, 1);
  ((void* (*)(void*, int))table[156])(array, 5);
}
#endif
