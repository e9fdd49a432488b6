/*
 * Keeps one pointer to the terminal link in use, which starts at a link that does nothing and
 * refuses every request. termLink hands out the current link and termLinkInstall swaps it. The
 * pointer is never null, so callers need no test of their own.
 */
#include "ui/term/termlink.h"

#include <utility>

namespace {

class NullTerminalLink final : public TerminalLink {
 public:
  void* allocRequest(std::size_t, const char*, int32_t) override { return nullptr; }
  void* call(void*, int32_t*) override { return nullptr; }
  void freeRequest(void*) override {}
  void registerAsync(const char*, TermAsyncFn) override {}
  void unregisterAsync(const char*) override {}
  bool postNamed(const void*, std::size_t, const char*, int32_t, int32_t) override { return false; }
  TermApp* app() override { return nullptr; }
  void info(TermInfo* info) override { *info = {1, 0, 0, 0}; }
  bool operatorStub() override { return false; }
  void serverVersion(TermServerVersion* version) override { *version = {}; }
  bool versionRecord(unsigned char*) override { return false; }
  int screenSize(int*, int*, int*) override { return -1; }
  int screenRelease() override { return -1; }
  int inputState(int32_t, int) override { return 0; }
  bool debugAttached() override { return false; }
};

NullTerminalLink nullLink;
TerminalLink* current = &nullLink;

}  // namespace

TerminalLink& termLink() { return *current; }

// The link is neither copied nor deleted here, so an installed link must live until another
// replaces it. Keep the returned pointer and install it again to restore the earlier state.
TerminalLink* termLinkInstall(TerminalLink* link) {
  return std::exchange(current, link ? link : &nullLink);
}
