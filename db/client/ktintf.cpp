// The plain function table of the client library, for hosts without the
// class interface.  Until its entries are built it offers no table.
extern "C" __attribute__((visibility("default"))) const void* GetKtIntf() { return nullptr; }
