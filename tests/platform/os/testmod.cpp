// A module for the loader's tests: one entry, found by name.
extern "C" __attribute__((visibility("default"))) int ktTestModuleAnswer() { return 42; }
