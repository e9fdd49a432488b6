// Module entry of odbcgate.  Until its interface tables are built it answers
// no interface name.
extern "C" __attribute__((visibility("default"))) const void* KTDGetModuleInterface(const char*) {
  return nullptr;
}
