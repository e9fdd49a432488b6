// A terminal channel for tests: it keeps every request body as sent and
// answers from a queue of replies (no reply: the call fails), or, when
// answer is set, by calling it (no value: the call fails).  Request
// buffers start filled with 0xAA, so a byte the sender did not write shows.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/term/termlink.h"

struct SentRequest {
  int32_t procedure;
  std::string module;
  std::string body;
};

class FakeLink : public TerminalLink {
 public:
  explicit FakeLink(bool attached) : attached_(attached) { previous_ = termLinkInstall(this); }
  ~FakeLink() override {
    termLinkInstall(previous_);
    for (auto& [buffer, request] : open_) delete[] static_cast<unsigned char*>(buffer);
  }

  std::vector<SentRequest> sent;
  std::deque<std::string> replies;
  int allocations = 0;
  std::function<std::optional<std::string>(const SentRequest&)> answer;

  void* allocRequest(std::size_t size, const char* module, int32_t procedure) override {
    ++allocations;
    auto* buffer = new unsigned char[size];
    std::memset(buffer, 0xAA, size);
    open_[buffer] = {procedure, module, std::string(size, '\0')};
    return buffer;
  }
  void* call(void* request, int32_t* size) override {
    SentRequest copy = open_.at(request);
    copy.body.assign(static_cast<const char*>(request), copy.body.size());
    sent.push_back(copy);
    if (answer) {
      std::optional<std::string> reply = answer(copy);
      if (!reply) return nullptr;
      reply_ = *reply;
    } else {
      if (replies.empty()) return nullptr;
      reply_ = replies.front();
      replies.pop_front();
    }
    *size = static_cast<int32_t>(reply_.size());
    return reply_.data();
  }
  void freeRequest(void* request) override {
    open_.erase(request);
    delete[] static_cast<unsigned char*>(request);
  }
  void registerAsync(const char*, TermAsyncFn) override {}
  void unregisterAsync(const char*) override {}
  bool postNamed(const void*, std::size_t, const char*, int32_t, int32_t) override { return false; }
  TermApp* app() override { return nullptr; }
  void info(TermInfo* info) override { *info = {1, 0, attached_ ? 1 : 0, 0}; }
  bool operatorStub() override { return false; }
  void serverVersion(TermServerVersion* version) override { *version = {}; }
  bool versionRecord(unsigned char*) override { return false; }
  int screenSize(int*, int*, int*) override { return -1; }
  int screenRelease() override { return -1; }
  int inputState(int32_t, int) override { return 0; }
  bool debugAttached() override { return false; }

 private:
  bool attached_;
  TerminalLink* previous_;
  std::map<void*, SentRequest> open_;
  std::string reply_;
};

// Little-endian pieces of hand-built bytes.
inline std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
inline std::string le16(uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
