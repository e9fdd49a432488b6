// The default yes/no question: one key from the terminal, or the key-wait
// hook's answer while none has come.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "console/conhook.h"
#include "console/conkeywait.h"
#include "console/msgbox.h"

namespace {

constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kPollMs = 50;

// A key of the question: an ASCII byte, or the second byte of a Cyrillic
// letter in UTF-8 marked by 0x100.
int readKey() {
  // Both letters of the question start with 0xD0 in either case: д is D0 B4 and becomes 0x1B4, Н
  // is D0 9D and becomes 0x19D.
  unsigned char b = 0;
  if (::read(STDIN_FILENO, &b, 1) != 1) return -1;
  if (b != 0xD0) return b;
  unsigned char second = 0;
  return ::read(STDIN_FILENO, &second, 1) == 1 ? 0x100 | second : -1;
}

int nextKey() {
  for (;;) {
    // The hook goes first on each round, so its non-zero answer wins over a key already waiting.
    if (ConKeyWaitFn hook = conKeyWaitHook.load())
      if (int key = hook()) return key;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&in, 1, kPollMs);
    if (ready < 0) return -1;
    if (ready > 0) return readKey();
  }
}

int askOnTerminal(const char* text, int defaultAnswer, int, int) {
  if (!::isatty(STDIN_FILENO)) return 0;
  // 28 allows Esc and leaves 28 - 27 = 1, a start on yes; 27 allows Esc and starts on no; 1 starts
  // on yes without Esc.
  const bool escAllowed = defaultAnswer >= kEsc;
  const int start = (escAllowed ? defaultAnswer - kEsc : defaultAnswer) != 0 ? 1 : 0;
  std::string prompt = msgTerminalLines(text);
  // msgTerminalLines ends even an empty text with a line feed, so size - 1 is valid and the hint
  // lands on the last line.
  prompt.insert(prompt.size() - 1, start ? " [Y/n]" : " [y/N]");
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);

  termios saved;
  const bool raw = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (raw) {
    termios keys = saved;
    // Without ICANON a key arrives before Enter is pressed; ISIG is left as it was.
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &keys);
  }
  int answer = 0;
  for (;;) {
    const int key = nextKey();
    // End of input or a failed read leaves the answer at no; leaving by break lets the saved
    // terminal settings be put back below.
    if (key < 0) break;
    if (key == 'y' || key == 'Y' || key == 0x1B4 || key == 0x194) {
      answer = 1;
    } else if (key == 'n' || key == 'N' || key == 0x1BD || key == 0x19D) {
      answer = 0;
    } else if (key == kEnter || key == '\n') {
      answer = start;
    } else if (key == kEsc && escAllowed) {
      answer = kEsc;
    } else {
      continue;
    }
    break;
  }
  if (raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return answer;
}

MsgAskFn askHook = askOnTerminal;

}  // namespace

int msgAsk(const char* text, int defaultAnswer, int column, int row) {
  return askHook(text, defaultAnswer, column, row);
}

MsgAskFn msgSetAskHook(MsgAskFn hook) { return installHook(askHook, hook, askOnTerminal); }
