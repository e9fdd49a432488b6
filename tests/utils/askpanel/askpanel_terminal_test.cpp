// libaskpanel.so on a real terminal: Python loads it through ctypes in a
// tmux pane, the keys are typed into the pane, and the two numbers come
// back in a file.  Every wait is for something to show on the screen or
// for tmux's wait channel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kttest.h"
#include "tmuxservers.h"

namespace {

const char kPython[] = "/usr/bin/python3";

const char kScript[] = R"(import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
code = lib.d_DlgRun(b'Install', b'Files to remove', b'Look them through',
                    sys.argv[2].encode(), b'passwd|root')
with open(sys.argv[3], 'w') as out:
    out.write('%d %d\n' % (code, lib.d_DlgResult()))
)";

// The host exits while the dialog is open in another thread: it is told
// to go on by a line in the fifo "go".
const char kExitScript[] = R"(import ctypes, sys, threading
lib = ctypes.CDLL(sys.argv[1])
threading.Thread(target=lambda: lib.d_DlgRun(b'Install', b'D', b'M', sys.argv[2].encode(), b''),
                 daemon=True).start()
open(sys.argv[3].rsplit('/', 1)[0] + '/go').read()
sys.exit(0)
)";

// The host checks its own process around two dialogs: the calling
// thread's blocked signals, the standard signals the process catches (the
// C library takes real-time ones for itself when a first thread starts)
// and its threads; then it waits for Ctrl-C, which must raise
// KeyboardInterrupt.
const char kHostScript[] = R"(import ctypes, os, signal, sys
def state():
    fields = dict(line.split(':', 1) for line in open('/proc/thread-self/status'))
    standard = lambda name: '%08x' % (int(fields[name], 16) & 0x7fffffff)
    return (standard('SigBlk'), standard('SigCgt'), len(os.listdir('/proc/self/task')))
before = state()
lib = ctypes.CDLL(sys.argv[1])
codes = [lib.d_DlgRun(title, b'D', b'M', sys.argv[2].encode(), b'') for title in (b'Install', b'Again')]
after = state()
with open(sys.argv[3], 'w') as out:
    out.write('%s %s\n' % (codes, 'as before' if before == after else '%s then %s' % (before, after)))
    out.flush()
    print('press Ctrl-C', flush=True)
    try:
        signal.pause()
        out.write('no KeyboardInterrupt\n')
    except KeyboardInterrupt:
        out.write('KeyboardInterrupt\n')
)";

class AskPanelTerminal : public testing::Test {
 protected:
  void SetUp() override {
    if (access(kttest::TmuxServers::kTmux, X_OK) != 0 || access(kPython, X_OK) != 0)
      GTEST_SKIP() << kttest::TmuxServers::kTmux << " or " << kPython << " is not installed";
    kttest::writeFile(dir_.file("ask.py"), kScript);
    kttest::writeFile(dir_.file("exit.py"), kExitScript);
    kttest::writeFile(dir_.file("host.py"), kHostScript);
    kttest::writeFile(dir_.file("list"), "first line\nsecond line\n");
  }
  // Runs a script in a new 80 x 24 pane, types the keys once the dialog
  // shows (or, with none, lets the exit script go on), and answers what the
  // script wrote.  Each later pair of the steps is a text to wait for on
  // the screen and the key to type then.
  std::string ask(const std::vector<std::string>& keys, const char* script = "ask.py",
                  const std::vector<std::string>& steps = {}) {
    tmux_.start();
    const std::string d = dir_.path();
    std::string preload;
#ifdef KT_ASAN_RUNTIME
    preload = std::string("LD_PRELOAD='") + KT_ASAN_RUNTIME + "' ASAN_OPTIONS=detect_leaks=0 ";
#endif
    // The shell outlives a Ctrl-C that the script takes (a handler of its
    // own is no handler the script inherits).
    const std::string command = "trap : INT; stty -g > " + d + "/before; env -u KTCON " + preload +
                                kPython + " " + d + "/" + script + " " + kttest::binDir() +
                                "/libaskpanel.so " + d + "/list " + d + "/result 2>" + d +
                                "/err; echo $? > " + d + "/status; stty -g > " + d +
                                "/after; tmux -L " + tmux_.socket() + " wait-for -S done; exec cat";
    tmux_.run({"new-session", "-d", "-x", "80", "-y", "24", "sh", "-c", command});
    EXPECT_TRUE(tmux_.waitScreen("second line")) << tmux_.screen();
    if (keys.empty()) kttest::writeFile(d + "/go", "\n");
    for (const std::string& key : keys) tmux_.run({"send-keys", key});
    for (std::size_t i = 0; i + 1 < steps.size(); i += 2) {
      EXPECT_TRUE(tmux_.waitScreen(steps[i])) << tmux_.screen();
      tmux_.run({"send-keys", steps[i + 1]});
    }
    tmux_.run({"wait-for", "done"});
    EXPECT_EQ(kttest::readFile(d + "/before"), kttest::readFile(d + "/after"));
    EXPECT_EQ(kttest::readFile(d + "/err"), "");
    const std::string screen = tmux_.screen();
    EXPECT_EQ(screen.find("Install"), std::string::npos) << screen;  // the shell's screen again
    EXPECT_EQ(kttest::readFile(d + "/status"), "0\n");
    return access((d + "/result").c_str(), R_OK) == 0 ? kttest::readFile(d + "/result") : "";
  }

  kttest::TempDir dir_;
  kttest::TmuxServers tmux_{"kt-askpanel"};
};

TEST_F(AskPanelTerminal, EscapeCancelsAndEnterGoesOn) {
  EXPECT_EQ(ask({"Escape"}), "2 1\n");
  EXPECT_EQ(ask({"Enter"}), "1 0\n");
}

// Ctrl-C typed is no break of a dialog: it stays open for the next key.
TEST_F(AskPanelTerminal, CtrlCLeavesTheDialogOpen) { EXPECT_EQ(ask({"C-c", "Enter"}), "1 0\n"); }

TEST_F(AskPanelTerminal, AfterTheDialogsTheHostsSignalsAreItsOwnAgain) {
  EXPECT_EQ(ask({"Enter"}, "host.py", {"Again", "Escape", "press Ctrl-C", "C-c"}),
            "[1, 2] as before\nKeyboardInterrupt\n");
}

TEST_F(AskPanelTerminal, TheHostExitingWithTheDialogOpenGivesTheTerminalBack) {
  ASSERT_EQ(kttest::runProgram({"/usr/bin/mkfifo", dir_.file("go")}), 0);
  EXPECT_EQ(ask({}, "exit.py"), "");
}

}  // namespace
