/*
 * Finds a settings file with iniFind, reads it through the text file layer and hands each key and
 * expanded value to a callback. iniWalk prepares the macro values once in a WalkContext, then
 * parseLine handles one line at a time until the callback answers non-zero or the file ends. All
 * lines share the context's value buffer, so the pointers a callback receives hold only during
 * that call and must be copied to be kept.
 */
#include "config/iniwalk.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "core/codepage.h"
#include "core/cpbinding.h"
#include "files/fsapi.h"
#include "files/fsexe.h"
#include "files/fsname.h"
#include "textfile/unifileapi.h"

namespace {

const size_t kMaxKey = 79;
const size_t kMaxEnvName = 74;
// A variable may lead to others, or back to itself; expansion stops after
// this many passes, or once the value has grown this large.
const int kMaxEnvPasses = 32;
const size_t kMaxExpanded = 65536;
// Values arrive in the current code page while the layer is bound.
const CodePageId kProgramCodePage = 100;

struct WalkContext {
  std::string home, startDir, pid;
  // Holds a terminated string in a buffer that grows when needed and is reused for the next line.
  std::vector<char> value;
};

bool isKeyChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("$[]_", c) != nullptr;
}

// fsSubstMacro over the context's value buffer, growing it as asked.
void substitute(WalkContext& cx, const std::string& macro, const char* value) {
  size_t need;
  // A non-zero answer is the size the buffer must have; after growing it, the same substitution is
  // tried again.
  while ((need = fsSubstMacro(cx.value.data(), cx.value.size(), macro.c_str(), value, true)) != 0)
    cx.value.resize(need);
}

// The first environment macro of the value ("%NAME%"), skipping "%%" pairs;
// "" when none is left.
std::string nextEnvMacro(const char* value) {
  // In "%%A%%%B%" both pairs are stepped over and the answer is "%B%".
  const char* p = std::strchr(value, '%');
  while (p && p[1] == '%') p = std::strchr(p + 2, '%');
  if (!p) return {};
  const char* end = std::strchr(p + 1, '%');
  // A percent sign without a partner, or a name of more than 74 characters, ends the environment
  // expansion of the whole value, so later macros stay as written too.
  if (!end || static_cast<size_t>(end - p - 1) > kMaxEnvName) return {};
  return std::string(p, static_cast<size_t>(end - p + 1));
}

void expandEnvironment(WalkContext& cx) {
  for (int pass = 0; pass < kMaxEnvPasses && std::strlen(cx.value.data()) < kMaxExpanded; ++pass) {
    // Each pass searches again from the start, so macros brought in by a variable's value are
    // expanded as well.
    std::string macro = nextEnvMacro(cx.value.data());
    if (macro.empty()) return;
    const char* env = fsGetEnv(macro.substr(1, macro.size() - 2).c_str());
    std::string replacement = env ? env : "";
    substitute(cx, macro, replacement.c_str());
  }
}

// Works in place, since the output cannot get ahead of the input: "100%%" becomes "100%", and a
// single percent sign is kept.
void collapsePercentPairs(char* value) {
  char* out = value;
  for (const char* in = value; *in; ++in) {
    *out++ = *in;
    if (in[0] == '%' && in[1] == '%') ++in;
  }
  *out = '\0';
}

// Answers 0 for blank and comment lines, which keeps the walk going, else what the callback
// answers.
int parseLine(WalkContext& cx, const char* line, IniKeyFn callback, void* user) {
  line += std::strspn(line, " \t");
  size_t len = std::strlen(line);
  while (len > 0 && std::strchr(" \t\r\n", line[len - 1])) --len;
  if (len == 0 || line[0] == ';') return 0;
  std::string text(line, len);
  size_t n = 0;
  while (n < text.size() && n < kMaxKey && isKeyChar(text[n])) ++n;
  std::string key = text.substr(0, n);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (n < text.size() && (text[n] == ' ' || text[n] == '\t' || text[n] == '=')) ++n;
  std::string value = text.substr(n);
  if (cx.value.size() < value.size() + 1) cx.value.resize(value.size() + 1);
  std::memcpy(cx.value.data(), value.c_str(), value.size() + 1);
  // The three fixed macros must go before the environment pass, which would look them up as
  // variables and delete them when unset.
  substitute(cx, "%HOME%", cx.home.c_str());
  substitute(cx, "%EXEDIR%", cx.startDir.c_str());
  substitute(cx, "%PID%", cx.pid.c_str());
  expandEnvironment(cx);
  // Must stay last: collapsed earlier, "%%NAME%%" would turn into "%NAME%" and be expanded.
  collapsePercentPairs(cx.value.data());
  return callback(key.c_str(), cx.value.data(), user);
}

}  // namespace

int iniWalk(const char* fileName, IniKeyFn callback, void* user, const char* homeDir) {
  // Only running out of memory is turned into -1 here; another exception, such as one from the
  // callback, reaches the caller.
  try {
    WalkContext cx;
    bool bound = cpMapperBound();
    cx.home = homeDir ? homeDir : ".";
    if (!bound && homeDir) cpAnsiToOem(cx.home.data(), cx.home.c_str());
    CodePageId cp = cpGetCurrent();
    fsStartDirPath(cx.startDir, bound && (cp == cpKtAnsi || cp == cpLcAnsi));
    cx.pid = std::to_string(::getpid());
    cx.value.resize(8196);

    std::string path;
    // The search gets homeDir as it was passed, not the copy converted for the "%HOME%" macro.
    if (!iniFind(homeDir, path, fileName)) return -1;
    // The deleter closes the file on every way out, also when the callback stops the walk or
    // throws.
    std::unique_ptr<TUniFile, bool (*)(TUniFile*)> file(
        uniFileOpen(path.c_str(), ufRead, teKtOem, bound ? kProgramCodePage : cpKtOem, false),
        uniFileClose);
    if (!file) return -1;
    // A callback should avoid -1 as its stopping answer, as the caller could not tell it from a
    // file that was not read.
    int result = 0;
    for (const char* line; result == 0 && (line = uniFileGets(file.get()));)
      result = parseLine(cx, line, callback, user);
    return result;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
