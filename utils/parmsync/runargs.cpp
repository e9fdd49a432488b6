/*
 * Copies a run's arguments into one process-wide set of fixed buffers and names the first that
 * cannot be used. CopyRunArgs wipes the buffers, copies each text that fits, then applies the
 * checks to the caller's texts, not to the copies. After a failure the buffers still hold whatever
 * fitted, the password included, until WipeRunArgs runs. UpperCaseTarget changes the copied target
 * in place, so it has to follow the copy.
 */
#include "runargs.h"

#include <string.h>

#include <cstring>
#include <string_view>

namespace {

constexpr size_t kIdentifierMax = 128;

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isIdentifier(std::string_view text) {
  if (text.empty() || text.size() > kIdentifierMax || !isAsciiLetter(text[0])) return false;
  for (char c : text)
    if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$' && c != '#')
      return false;
  return true;
}

// Without the cast a CP1251 letter would be negative where char is signed and count as a control
// character.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool hasNoControl(std::string_view text) {
  for (char c : text)
    if (isControl(c)) return false;
  return true;
}

bool isPassword(std::string_view text) { return hasNoControl(text) && text.find('"') == text.npos; }

// Copies text into the buffer when it fits.
template <size_t N>
bool copyInto(char (&buffer)[N], std::string_view text) {
  // The >= leaves room for the terminator: a 260-byte buffer takes 259 bytes and refuses 260.
  if (text.size() >= N) return false;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return true;
}

}  // namespace

RunArgs& Args() {
  static RunArgs args;
  return args;
}

const char* CopyRunArgs(const char* user, const char* password, const char* connect,
                        const char* target, const char* scriptFolder, const char* workFolder,
                        const char* dist) {
  RunArgs& a = Args();
  WipeRunArgs();
  auto text = [](const char* p) { return std::string_view(p ? p : ""); };
  // isIdentifier refuses an empty text, so the user and both schemas are required, while an empty
  // password or connect string passes; the folders need only fit.
  const struct {
    const char* name;
    bool fits;
    bool (*check)(std::string_view);
    std::string_view value;
  } args[] = {
      {"пользователь", copyInto(a.user, text(user)), isIdentifier, text(user)},
      {"пароль", copyInto(a.password, text(password)), isPassword, text(password)},
      {"строка соединения", copyInto(a.connect, text(connect)), hasNoControl, text(connect)},
      {"целевая схема", copyInto(a.target, text(target)), isIdentifier, text(target)},
      {"каталог скриптов", copyInto(a.scriptFolder, text(scriptFolder)), nullptr, {}},
      {"рабочий каталог", copyInto(a.workFolder, text(workFolder)), nullptr, {}},
      {"схема дистрибутива", copyInto(a.dist, text(dist)), isIdentifier, text(dist)},
  };
  for (const auto& arg : args)
    if (!arg.fits || (arg.check && !arg.check(arg.value))) return arg.name;
  return nullptr;
}

bool IsClientConnectWord(std::string_view connect) {
  return hasNoControl(connect) && connect.find_first_of(" \"") == connect.npos;
}

void UpperCaseTarget() {
  for (char* c = Args().target; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
}

// A plain memset of memory that is not read again may be optimised away; explicit_bzero is not.
// The zeroed buffers also read as empty strings.
void WipeRunArgs() { explicit_bzero(&Args(), sizeof(RunArgs)); }
