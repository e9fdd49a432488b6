/*
 * Drives tmux through child processes, addressing a server by its socket name. start only chooses
 * a name; the server itself comes up when run passes tmux a command that creates a session. A
 * separate helper replays recorded terminal bytes through python.
 */
#include "tmuxservers.h"

#include <unistd.h>

#include "kttest.h"

namespace kttest {

TmuxServers::TmuxServers(std::string prefix, std::vector<std::string> extra)
    : prefix_(std::move(prefix)), extra_(std::move(extra)) {}

TmuxServers::~TmuxServers() {
  for (const std::string& socket : sockets_) {
    // run reads socket_, so each recorded name is put there before its server is ended.
    socket_ = socket;
    run({"kill-server"});
  }
}

void TmuxServers::start() {
  if (!socket_.empty()) run({"kill-server"});
  socket_ = prefix_ + "-" + std::to_string(getpid()) + "-" + std::to_string(++started_);
  sockets_.push_back(socket_);
}

std::string TmuxServers::run(std::vector<std::string> args) {
  if (socket_.empty()) start();
  std::vector<std::string> argv{kTmux};
  argv.insert(argv.end(), extra_.begin(), extra_.end());
  // The empty configuration file keeps the user's own tmux settings out of the tests.
  argv.insert(argv.end(), {"-L", socket_, "-f", "/dev/null"});
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  runProgram(argv, &out);
  return out;
}

bool TmuxServers::waitScreen(const std::string& marker, bool shown, int polls) {
  // The bound is a count of capture-pane processes, not a time.
  for (int i = 0; i < polls; ++i)
    if ((screen().find(marker) != std::string::npos) == shown) return true;
  return false;
}

bool pyteScreen(const std::string& stream, std::string* shown) {
  static const char kScript[] = R"(
import sys, pyte
screen = pyte.Screen(80, 25)
pyte.ByteStream(screen).feed(open(sys.argv[1], 'rb').read())
for line in screen.display:
    print(line.rstrip())
)";
  return runProgram({"/usr/bin/python3", "-c", kScript, stream}, shown) == 0;
}

}  // namespace kttest
