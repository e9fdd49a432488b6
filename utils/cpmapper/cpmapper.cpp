// Entry of the code-page translation library.  Until its tables are built
// it offers no interface record, so the runtime keeps the system conversions.
extern "C" __attribute__((visibility("default"))) const void* GetInterface() { return nullptr; }
