// The recording terminal channel of the file-request tests (attached unless
// told otherwise), with
// the asynchronous tables it was given kept by name, and a reply of 0 to
// every request (operation 0 adding the binding handle 5) unless a test
// answers otherwise.
#pragma once

#include <map>
#include <string>

#include "edit/remote/sedrequest.h"
#include "fakelink.h"

class RemoteLink : public FakeLink {
 public:
  explicit RemoteLink(bool attached = true) : FakeLink(attached) {
    answer = [](const SentRequest& r) -> std::optional<std::string> {
      if (r.procedure == kSedRequestProc && !r.body.empty() && r.body[0] == kSedOpCreate)
        return le32(0) + le32(5);
      return le32(0);
    };
  }
  std::map<std::string, TermAsyncFn> tables;
  void registerAsync(const char* table, TermAsyncFn handler) override { tables[table] = handler; }
  void unregisterAsync(const char* table) override { tables.erase(table); }
  // The operation bytes of the 202 requests sent, in order.
  std::string ops() const {
    std::string out;
    for (const SentRequest& r : sent)
      if (r.procedure == kSedRequestProc && !r.body.empty()) out += static_cast<char>(r.body[0]);
    return out;
  }
};
