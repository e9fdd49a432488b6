// A library without the module entry, for the client's loading errors.
extern "C" __attribute__((visibility("default"))) int ktdNoEntry() { return 0; }
