#include "exportfile.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "core/cpbinding.h"
#include "exportbytes.h"
#include "files/fssysname.h"
#include "fmttext.h"
#include "money/cp866lit.h"
#include "pathtext.h"
#include "xmlwriter.h"

namespace {

// Opens the file as the text file opens one for writing (its name in the
// OEM page, created or truncated) and writes the whole buffer.  -1 when it
// cannot be opened, 0 when not every byte was written, 1 otherwise.
int writeWholeFile(const std::string& name, const std::string& bytes) {
  std::string path = cpMapperBound() ? fsCpToUtf8(name, cpKtOem) : name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
  return done == bytes.size() ? 1 : 0;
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
                                int cpOption) {
  std::u16string document;
  xmlWriteDocument(document, table, cpOption);
  std::string bytes;
  bool encoded = exportEncode(wideToNarrow(document), cpOption, bytes);
  int written = writeWholeFile(fileNameForm(target), bytes);
  if (written < 0) throw std::runtime_error(cp866Lit("Ошибка открытия файла ").data() + target);
  if (!encoded || written == 0)
    throw std::runtime_error(cp866Lit("Ошибка записи файла ").data() + target);
  return bytes;
}
