/*
 * Offers a local file to the terminal as a callback chain: termSyncFile looks at both sides and
 * calls askTargetAndCopy, which settles the target name and hands the copy to
 * termSyncToTerminalCb. The reason for a failure travels apart from the -1, through the last
 * terminal error, which decides whether a message is shown.
 */
#include "ui/data/choose/filecopyterm.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "ui/data/choose/filechooser.h"
#include "ui/data/files/termfiles.h"
#include "ui/data/files/termsync.h"
#include "ui/term/conterm.h"

namespace {

constexpr auto kTitle = cp866Lit("Введите путь для сохранения файла на терминале");
constexpr auto kFailed = cp866Lit("Ошибка пересылки файла на терминал");

int32_t askTargetAndCopy(const FileInfo* local, const FileInfo* terminal, void* data) {
  // The proposal: the terminal name after its "$".
  const std::string proposed = terminal->name[0] == '$' ? terminal->name + 1 : terminal->name;
  char chosen[kFileNameRoom];
  std::snprintf(chosen, sizeof chosen, "%s", proposed.c_str());
  if (fileSelChooseEx(kTitle.data(), chosen, proposed.c_str(), true, 0) != 0) {
    termSetError(kTermErrDeclined, proposed.c_str());
    return -1;
  }
  // Works on a copy. When the proposal is kept, the information already at hand serves and the
  // terminal is not asked again.
  FileInfo target = *terminal;
  if (strcasecmp(chosen, proposed.c_str()) != 0) {
    const std::string name = std::string("$") + chosen;
    // The "$" takes one byte more than the typed text. A longer name is refused here, as snprintf
    // below would silently cut it to another path.
    if (name.size() >= sizeof target.name) {
      termSetError(kTermErrIo, chosen);
      return -1;
    }
    // A name the terminal does not know is a new file there.
    if (termGetFileInfo(name.c_str(), &target) == -1) {
      // Drops the size and times copied from the proposed file, which would otherwise describe a
      // different one.
      target = FileInfo{};
      target.atime = target.mtime = target.ctime = -1;
    }
    std::snprintf(target.name, sizeof target.name, "%s", name.c_str());
  }
  return termSyncToTerminalCb(local, &target, data);
}

}  // namespace

int fileCopyToTerminal(const char* fileName) {
  TermInfo info{};
  conGetTermInfo(&info);
  if (!info.attached) return 0;
  if (termSyncFile(fileName, nullptr, nullptr, nullptr, askTargetAndCopy, nullptr) != -1) return 0;
  const int32_t error = termLastError();
  if (error != kTermErrDeclined && error != kTermErrBreak) {
    const char* text = termErrorText(error);
    msgBoxf(0, "%s|%s", kFailed.data(), text ? text : "");
  }
  return -1;
}
