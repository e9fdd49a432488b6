// The tmux servers of a terminal test.  Each start() makes a server of its
// own (socket "PREFIX-PID-N", so a session still closing never meets the
// next one), commands go to the latest, and every server started is ended
// when the object goes.  waitScreen polls the pane a bounded number of
// times, never a clock.
#pragma once

#include <string>
#include <vector>

namespace kttest {

class TmuxServers {
 public:
  static constexpr const char* kTmux = "/usr/bin/tmux";

  // extra: options before the command on every call (e.g. "-u").
  explicit TmuxServers(std::string prefix, std::vector<std::string> extra = {});
  ~TmuxServers();
  TmuxServers(const TmuxServers&) = delete;
  TmuxServers& operator=(const TmuxServers&) = delete;

  // Ends the latest server, if any, and names a new one for the next call.
  void start();
  // Runs tmux ARGS on the latest server; answers what it printed.
  std::string run(std::vector<std::string> args);
  std::string screen() { return run({"capture-pane", "-p"}); }
  // True once the pane shows (or, with shown false, no longer shows) marker.
  bool waitScreen(const std::string& marker, bool shown = true, int polls = 3000);
  const std::string& socket() const { return socket_; }

 private:
  std::string prefix_;
  std::vector<std::string> extra_;
  std::string socket_;
  std::vector<std::string> sockets_;
  int started_ = 0;
};

// The screen of 80 x 25 that pyte's terminal emulation makes of the bytes
// in stream (a pane's pipe-pane output), one line a row, trailing blanks
// dropped; false, with python's output, when it fails.
bool pyteScreen(const std::string& stream, std::string* shown);

}  // namespace kttest
