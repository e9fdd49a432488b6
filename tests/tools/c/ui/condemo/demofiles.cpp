/*
 * Runs the local file services and the terminal file requests from the command line and prints
 * what they answer. Names are converted from UTF-8 to the current code page on the way in and back
 * on the way out, so the services see just code page text. A handler either prints its result,
 * reports the last recorded error through failure with status 255, or throws DemoUsage for wrong
 * words. demoFilesCommand sets the status to 0 first, so handlers touch it mainly to report
 * trouble.
 */
#include "demofiles.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "data/files/copyask.h"
#include "data/files/filelist.h"
#include "data/files/termfiles.h"
#include "data/files/termsync.h"
#include "demoargs.h"
#include "files/fssysname.h"
#include "folderterm.h"
#include "ui/app/appbreak.h"
#include "ui/con/conopen.h"
#include "ui/help/uisilent.h"
#include "ui/tools/toolsdirs.h"

namespace {

std::string in(const std::string& utf8) { return fsUtf8ToCp(utf8, cpGetCurrent()); }
std::string out(const std::string& text) { return fsCpToUtf8(text, cpGetCurrent()); }

// The error text is decoded from cpKtOem, not from the current code page that names use. Without a
// recorded text an empty line is printed, and the status is still 255.
int failure() {
  const char* text = termLastErrorMessage();
  std::printf("%s\n", text ? fsCpToUtf8(text, cpKtOem).c_str() : "");
  return 255;
}

void listLocal(const std::vector<std::string>& args, int* status) {
  std::string mask;
  // A key of -1 means no sorting, which keeps 0 usable as a sort key.
  int what = kListBoth, mode = kListPlain, key = -1;
  bool foldersFirst = false, whatGiven = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--delete") {
      mode = kListDelete;
    } else if (args[i] == "--sort" && i + 1 < args.size()) {
      key = static_cast<int>(demoNumber(args[++i]));
    } else if (args[i] == "--folders-first") {
      foldersFirst = true;
    } else if (mask.empty() && i == 1) {
      // The mask is taken just from the first word after the command. A later bare word is read as
      // the number WHAT, and a second one is a usage error.
      mask = in(args[i]);
    } else if (!whatGiven) {
      what = static_cast<int>(demoNumber(args[i]));
      whatGiven = true;
    } else {
      throw DemoUsage("list-local takes MASK [WHAT] [--delete] [--sort K] [--folders-first]");
    }
  }
  FileList list;
  if (!fileListFillLocal(&list, mask.c_str(), what, mode, 0)) {
    *status = failure();
    return;
  }
  // Without --sort the entries stay in the order the fill gave them, and --folders-first has no
  // effect.
  if (key >= 0) fileListSort(&list, key, foldersFirst);
  for (const FileListEntry& entry : list.entries) {
    if (mode == kListDelete) {
      std::printf("%s\t%s\n", out(entry.name).c_str(), entry.deleted ? "deleted" : "kept");
    } else {
      std::printf("%s\n", out(entry.name).c_str());
    }
  }
}

void expand(const std::vector<std::string>& args, int* status) {
  std::string pool, macro;
  // Words are taken in pairs from index 2. The bound i + 1 leaves a last option without a value
  // unread, and the parity check after the loop catches it.
  for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
    const std::string value = in(args[i + 1]);
    const struct {
      const char* option;
      ToolsFolder folder;
    } folders[] = {{"--exec", ToolsFolder::exec},
                   {"--text", ToolsFolder::text},
                   {"--work", ToolsFolder::work},
                   {"--db", ToolsFolder::database}};
    bool known = false;
    for (const auto& f : folders)
      if (args[i] == f.option) {
        // The folder is set at once, while the pool and macro lists are collected and set together
        // after the loop.
        if (toolsSetFolder(f.folder, value.c_str()) != 0) throw DemoUsage("folder too long");
        known = true;
      }
    if (args[i] == "--pool") {
      pool = value;
    } else if (args[i] == "--macro") {
      macro = value;
    } else if (!known) {
      throw DemoUsage("unknown expand option: " + args[i]);
    }
  }
  // The command, TEXT and full pairs make an even count: expand TEXT --pool has 3 words and is
  // refused.
  if (args.size() % 2 != 0) throw DemoUsage("expand takes TEXT and options with values");
  sessSetDirLists(pool.c_str(), macro.c_str());
  std::string text = in(args[1]);
  // One byte more for the closing NUL, since the expansion works in place and is told the whole
  // buffer size.
  text.resize(text.size() + 1);
  std::size_t need = sessExpandDirMacros(text.data(), text.size());
  // A result other than 0 is the buffer size needed, so the text grows to it and the expansion
  // runs again until it answers 0.
  while (need != 0) {
    text.resize(need);
    need = sessExpandDirMacros(text.data(), text.size());
  }
  // Going through c_str cuts the buffer at its first NUL, so spare bytes behind the text are not
  // printed.
  std::printf("%s\n", out(text.c_str()).c_str());
  *status = 0;
}

FileInfo infoOf(const std::string& utf8) {
  // A leading $ marks a terminal name. For $a.txt the local file a.txt is looked up, and then the
  // name in the record is replaced by $a.txt, cut to the size of the member if too long.
  const bool terminal = !utf8.empty() && utf8[0] == '$';
  const std::string name = in(terminal ? utf8.substr(1) : utf8);
  FileInfo info{};
  if (fileInfoLocal(name.c_str(), &info) != 0) throw DemoUsage("no such file: " + utf8);
  if (terminal) std::snprintf(info.name, sizeof info.name, "$%s", name.c_str());
  return info;
}

void askOverwrite(const std::vector<std::string>& args) {
  const bool silent = args.size() >= 2 && args[1] == "--silent";
  // Index of MODE: 2 behind --silent, else 1. The files, when given, follow it directly.
  const std::size_t at = silent ? 2 : 1;
  if (args.size() != at + 3 && args.size() != at + 1)
    throw DemoUsage("ask-overwrite wants [--silent] MODE [SRC DST]");
  // Without the two files the question shows two empty records.
  const bool files = args.size() == at + 3;
  // Both files are looked up before the console opens, so a missing one is reported on the normal
  // screen.
  const FileInfo source = files ? infoOf(args[at + 1]) : FileInfo{};
  const FileInfo target = files ? infoOf(args[at + 2]) : FileInfo{};
  conOpen(-1);
  if (silent) uiSetSilent(1);
  const int answer = fileAskOverwrite(in("Копирование файла").c_str(), &source, &target,
                                      static_cast<int>(demoNumber(args[at])));
  conClose();
  std::printf("%d\n", answer);
}

void termSync(const std::vector<std::string>& args) {
  if (args.size() < 3) throw DemoUsage("term-sync wants SETTINGS TERMDIR [options]");
  int mode = 0, breakAt = 0;
  SyncRecord record{0, 0};
  bool withRecord = false;
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--mode" && i + 1 < args.size()) {
      mode = static_cast<int>(demoNumber(args[++i]));
    } else if (args[i] == "--break-at" && i + 1 < args.size()) {
      breakAt = static_cast<int>(demoNumber(args[++i]));
    } else if (args[i] == "--record" && i + 2 < args.size()) {
      record.mode = static_cast<uint16_t>(demoNumber(args[++i]));
      record.time = static_cast<uint32_t>(demoNumber(args[++i]));
      withRecord = true;
    } else {
      throw DemoUsage("unknown term-sync option: " + args[i]);
    }
  }
  FakeLink link(true);
  FolderTerminal terminal(in(args[2]));
  // Runs for the requests the link answers and holds its captures by reference, so terminal and
  // breakAt must outlive the run below.
  link.answer = [&](const SentRequest& request) {
    std::optional<std::string> reply = terminal(request);
    // Tested after the terminal has handled the request, so block N is already taken when the
    // break comes. Clearing breakAt keeps it to one break, as the block count may stay the same
    // over later requests. 0 means no break.
    if (breakAt && terminal.blocks == breakAt) {
      brkRaise();
      breakAt = 0;
    }
    return reply;
  };
  conOpen(-1);
  const bool done =
      termSyncRunWith(in(args[1]).c_str(), withRecord ? &record : nullptr, nullptr, nullptr, mode);
  conClose();
  std::string sent;
  // Lists the procedure numbers in the order sent, each with a leading blank, so the line reads
  // like "1 7 8" for two requests.
  for (const SentRequest& request : link.sent) sent += " " + std::to_string(request.procedure);
  std::printf("%d%s\n", done ? 1 : 0, sent.c_str());
}

}  // namespace

bool demoFilesCommand(const std::vector<std::string>& args, int* status) {
  *status = 0;
  if (args.size() == 3 && (args[0] == "copy-local" || args[0] == "term-copy")) {
    const std::string source = in(args[1]), target = in(args[2]);
    const int64_t bytes =
        args[0] == "copy-local"
            ? fileCopyLocal(source.c_str(), target.c_str(), nullptr, nullptr, nullptr)
            : termCopyToTerminal(source.c_str(), target.c_str(), nullptr, nullptr, nullptr);
    if (bytes < 0) {
      *status = failure();
    } else {
      std::printf("%" PRId64 "\n", bytes);
    }
  } else if (args.size() == 2 && args[0] == "info-local") {
    FileInfo info;
    if (fileInfoLocal(in(args[1]).c_str(), &info) != 0) {
      // ENAMETOOLONG is kept if already recorded; otherwise errno is recorded with the name, so
      // that failure has a text for this error.
      if (termLastError() != ENAMETOOLONG) termSetError(errno, in(args[1]).c_str());
      *status = failure();
    } else {
      std::printf("%s %02u.%02u.%04u %02u:%02u:%02u %u %" PRId64 " %" PRId64 " %" PRId64 "\n",
                  out(info.name).c_str(), info.date.day, info.date.month, info.date.year,
                  info.time.hour, info.time.min, info.time.sec, info.size, info.atime, info.mtime,
                  info.ctime);
    }
  } else if (args.size() >= 2 && args[0] == "list-local") {
    listLocal(args, status);
  } else if (args.size() == 2 && args[0] == "findfirst") {
    TermFindData data;
    FileList* list = termFindFirst(in(args[1]).c_str(), true, true, &data);
    // No list has two meanings: nothing found gives status 1 and prints nothing, while a recorded
    // error goes through failure and gives 255.
    if (!list) {
      *status = errno == ENOENT || termLastError() == 0 ? 1 : failure();
    } else {
      // termFindFirst has already filled data with the first match, so printing comes before the
      // first termFindNext.
      do {
        std::printf("%u %s %08x %u\n", data.attrib, out(data.name).c_str(), data.time, data.size);
      } while (termFindNext(list, &data));
      // The loop ends in the same way for the end of the list and for a name that is too long, so
      // the recorded error tells them apart.
      if (termLastError() == ENAMETOOLONG) *status = failure();
      termFindClose(list);
    }
  } else if (args.size() >= 2 && args[0] == "expand") {
    expand(args, status);
  } else if (!args.empty() && args[0] == "ask-overwrite") {
    askOverwrite(args);
  } else if (!args.empty() && args[0] == "term-sync") {
    termSync(args);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}
