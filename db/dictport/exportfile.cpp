#include "exportfile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "core/cpbinding.h"
#include "files/fssysname.h"
#include "fmttext.h"
#include "money/cp866lit.h"
#include "pathtext.h"
#include "xmlwriter.h"

namespace {

enum class WriteOutcome { written, notRegular, notOpened, notWritten };

// Writes the whole buffer into a new file beside the target (its name in
// the OEM page) and renames it over the target, as the protocol is made: a
// name with other links, or a symbolic link, is replaced, never written
// through, and a file that could not be written whole (a full disk) is
// removed, leaving the target as it was.  A FIFO or a device of that name
// would block the run or swallow the table, so an existing target that is
// not a regular file is left alone.
WriteOutcome writeWholeFile(const std::string& name, const std::string& bytes) {
  std::string path = cpMapperBound() ? fsCpToUtf8(name, cpKtOem) : name;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return WriteOutcome::notRegular;
  std::string fresh = path + ".XXXXXX";
  int fd = mkostemp(fresh.data(), O_CLOEXEC);
  if (fd < 0) return WriteOutcome::notOpened;
  mode_t mask = umask(0);
  umask(mask);
  bool whole = fchmod(fd, 0666 & ~mask) == 0;
  size_t done = 0;
  while (whole && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  whole = whole && done == bytes.size();
  if (::close(fd) != 0) whole = false;
  if (!whole || ::rename(fresh.c_str(), path.c_str()) != 0) {
    ::unlink(fresh.c_str());
    return WriteOutcome::notWritten;
  }
  return WriteOutcome::written;
}

// The first text of the table that the OEM code page cannot hold, named by
// its attribute and element, as "" when there is none.
std::string textOutsideCodePage(const FmtTableElement& table) {
  auto check = [](const std::u16string& text, const char* attribute, const std::string& where) {
    return fitsCodePage(text) ? std::string() : attribute + where;
  };
  std::string found = check(table.name, "T_NAME", "");
  if (found.empty()) found = check(table.owner, "T_OWNER", "");
  if (found.empty()) found = check(table.comment, "T_COMMENT", "");
  for (const FmtFieldElement& f : table.fields) {
    if (found.empty())
      found =
          check(f.name, "T_NAME", std::string(cp866Lit(" поля ").data()) + wideToNarrow(f.name));
    if (found.empty())
      found = check(f.comment, "T_COMMENT",
                    std::string(cp866Lit(" поля ").data()) + wideToNarrow(f.name));
  }
  for (const FmtKeyElement& k : table.keys)
    for (const FmtSegmentElement& s : k.segments)
      if (found.empty())
        found = check(s.comment, "T_COMMENT",
                      std::string(cp866Lit(" сегмента ключа ").data()) + std::to_string(k.keyNum) +
                          std::string(cp866Lit(" по полю ").data()) + wideToNarrow(s.fieldName));
  return found;
}

}  // namespace

std::string exportTargetPath(const FmtTableElement& table, const std::string& xmlPath,
                             bool directoryMode) {
  if (!directoryMode) return xmlPath;
  std::string name = wideToNarrow(table.name);
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
    throw std::runtime_error(cp866Lit("Недопустимое имя таблицы для имени файла: ").data() + name);
  return makeFilePath(xmlPath, name, ".xml");
}

std::string exportWriteDocument(const FmtTableElement& table, const std::string& target,
                                const CExportEncoder& encoder) {
  // A fault found when the table was read (a text longer than its column).
  if (!table.fault.empty()) throw std::runtime_error(table.fault);
  std::string outside = textOutsideCodePage(table);
  if (!outside.empty())
    throw std::runtime_error(
        std::string(cp866Lit("Текст ").data()) + outside +
        std::string(cp866Lit(" содержит символы вне кодовой страницы OEM").data()));
  std::u16string document;
  xmlWriteDocument(document, table, encoder.cpOption());
  std::string bytes;
  bool encoded = encoder.encode(wideToNarrow(document), bytes);
  WriteOutcome written = writeWholeFile(fileNameForm(target), bytes);
  if (written == WriteOutcome::notRegular)
    throw std::runtime_error(cp866Lit("Ошибка открытия файла ").data() + target +
                             cp866Lit(": это не обычный файл").data());
  if (written == WriteOutcome::notOpened)
    throw std::runtime_error(cp866Lit("Ошибка открытия файла ").data() + target);
  if (!encoded || written == WriteOutcome::notWritten)
    throw std::runtime_error(cp866Lit("Ошибка записи файла ").data() + target);
  return bytes;
}
