// Test support of the updater's tests: the protocol of a piece of work, and
// texts in the protocol's code page.
#pragma once

#include <functional>
#include <string>

#include "kttest.h"

namespace parmtest {

// What the work wrote into a protocol opened in a fresh folder.
std::string protocolOf(const std::function<void()>& work);

// A UTF-8 text in CP1251, converted by iconv.
std::string ansi(const std::string& utf8);

// A connection of the database layer for the life of the object; ok()
// tells whether it connected, message() the driver's text when not.
class Connection {
 public:
  explicit Connection(const std::string& connect, const std::string& user = "",
                      const std::string& password = "");
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  bool ok() const { return ok_; }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
  bool ok_;
};

}  // namespace parmtest
