/* An extension library for the module tests: counts its attach calls. */
__attribute__((visibility("default"))) int ktlAttachCalls[2];

__attribute__((visibility("default"))) void KtlAttach(int attach) {
  if (attach == 0 || attach == 1) ++ktlAttachCalls[attach];
}
