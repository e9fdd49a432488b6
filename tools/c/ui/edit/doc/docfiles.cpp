// The files of a document: opening, the files it makes in the temp folder,
// the recorded state of its file and the checks against it, decoded copies,
// holding the file for editing, reload, revert and close.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "edit/doc/docinternal.h"
#include "edit/doc/doclines.h"
#include "files/fsapi.h"
#include "textfile/unifileapi.h"

namespace {

constexpr int kNameTries = 999;
constexpr int kChunk = 2048;
// Sizes and offsets are kept in 32 signed bits, so files of 2 GiB or more are refused with EFBIG.
constexpr int64_t kSizeLimit = int64_t{1} << 31;

// Does not wait: a conflicting lock fails at once. The zero length covers the whole file, and the
// lock belongs to this open file, so closing another descriptor of the same file does not release
// it.
bool lockFile(int fd, bool write) {
  struct flock lock = {};
  lock.l_type = write ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

int64_t nanos(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// "K0000000.SWP" with the number over the characters after the K, then each
// retry number over them from the sixth on.
std::string numberedName(int number, int retry, std::string* name) {
  if (name->empty()) {
    *name = "K0000000.SWP";
    // At most four digits here and three for a retry keep the two numbers apart: number 42 gives
    // "K4200000.SWP", and its first retry "K4200100.SWP".
    const std::string digits = std::to_string(number % 10000);
    name->replace(1, digits.size(), digits);
  }
  if (retry > 0) {
    const std::string digits = std::to_string(retry);
    name->replace(5, digits.size(), digits);
  }
  return *name;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int createPrivate(const std::string& path) {
  // O_EXCL makes an existing name fail with EEXIST, which docMakeFile takes as the signal to try
  // the next name. Only the owner can read the file, as it holds document text.
  return fsSOpen(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0, 0600);
}

// The decoded text of a reader into the swap file from its start.
bool decodeInto(TextDoc* doc, TUniFile* reader) {
  // The swap file must already be open; its old contents go first. After a failure it may hold
  // part of the text, so the callers must not use it as it stands.
  if (::ftruncate(doc->swapFd, 0) != 0 || ::lseek(doc->swapFd, 0, SEEK_SET) != 0) return false;
  uniFileSetRaw(reader, true);
  char chunk[kChunk];
  int64_t total = 0;
  for (;;) {
    const int32_t n = uniFileRead(reader, chunk, kChunk);
    if (n < 0 || uniFileError(reader)) return false;
    if (n == 0) break;
    total += n;
    if (total >= kSizeLimit) {
      errno = EFBIG;
      return false;
    }
    if (!docWriteFull(doc->swapFd, chunk, static_cast<size_t>(n))) return false;
  }
  doc->lossy = reader->substitutions() > 0;
  // Substituted characters cannot be turned back into the original bytes, so such a document is
  // barred from editing.
  if (doc->lossy) doc->flags |= kDocReadOnly;
  return true;
}

// The numbered swap file that holds a decoded copy.
bool makeCopyFile(TextDoc* doc) {
  const std::string name = doc->fileName;
  // docMakeFile builds on the document's own name if there is one; emptying it for the call forces
  // a numbered name.
  doc->fileName.clear();
  std::string path;
  doc->swapFd = docMakeFile(doc, "SWP", &path);
  doc->fileName = name;
  if (doc->swapFd < 0) return false;
  doc->swapName = doc->copyName = path;
  doc->swapMade = true;
  return true;
}

// An empty decoded copy in the encoding.
bool prepareEmptyCopy(TextDoc* doc, TextEncoding encoding) {
  if (!makeCopyFile(doc)) return false;
  // These flags make docResetFromFile take the text from the swap file, which is empty here.
  doc->flags |= kDocDecoded | kDocSwapped;
  doc->encoding = static_cast<int32_t>(encoding);
  return true;
}

bool fileExists(const std::string& name) { return fsAccess(name.c_str(), F_OK) == 0; }

}  // namespace

bool docReadFull(int fd, int64_t at, void* out, size_t n) {
  auto* p = static_cast<char*>(out);
  while (n > 0) {
    // Reads at a given offset without moving the descriptor's own. The text's end before n bytes
    // is a failure, and errno then need not be set.
    const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    at += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Writes at the descriptor's current offset and goes on after partial writes. After a failure some
// of the bytes may already be in the file.
bool docWriteFull(int fd, const void* bytes, size_t n) {
  const auto* p = static_cast<const char*>(bytes);
  while (n > 0) {
    const ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// Replaces the target's contents and leaves its offset at the end, while the source's offset is
// not moved. With durable, success also means that fsync went through.
bool docCopyFile(int from, int to, bool durable) {
  constexpr size_t kCopyChunk = 65536;
  std::unique_ptr<char[]> chunk(new (std::nothrow) char[kCopyChunk]);
  if (!chunk || ::ftruncate(to, 0) != 0 || ::lseek(to, 0, SEEK_SET) != 0) return false;
  for (int64_t at = 0;;) {
    const ssize_t got = ::pread(from, chunk.get(), kCopyChunk, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!docWriteFull(to, chunk.get(), static_cast<size_t>(got))) return false;
    at += got;
  }
  return !durable || ::fsync(to) == 0;
}

// Mode 0 reads without a lock, 2 creates and empties, 3 writes an existing file, 4 creates if
// needed but keeps the contents; other modes read under a shared lock. A failed lock is reported
// as EACCES.
int docOpenMode(const char* name, int mode) {
  int flags = O_RDONLY;
  switch (mode) {
    case 2:
    case 4:
      flags = O_RDWR | O_CREAT;
      break;
    case 3:
      flags = O_RDWR;
      break;
    default:
      break;
  }
  const int fd = fsSOpen(name, flags | O_CLOEXEC, 0, 0666);
  if (fd < 0 || mode == 0) return fd;
  if (!lockFile(fd, flags != O_RDONLY)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  // Emptied only once the lock is held.
  if (mode == 2 && ::ftruncate(fd, 0) != 0) {
    // Closing may change errno, and the caller needs the reason of the first failure.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// Tries "name.ext", then "name~1.ext" and so on, or numbered names for a document without a name,
// where the extension is not used. The path is set only on success; an error other than EEXIST
// ends the tries, since another name would not help.
int docMakeFile(TextDoc* doc, const char* extension, std::string* path) {
  const std::string folder = fsTempFolder();
  const std::string base = baseName(doc->fileName);
  std::string numbered;
  for (int retry = 0; retry < kNameTries; ++retry) {
    std::string name;
    if (base.empty())
      name = folder + numberedName(doc->number, retry, &numbered);
    else
      name = folder + base + (retry ? "~" + std::to_string(retry) : "") + "." + extension;
    if (docNameInUse(name)) continue;
    const int fd = createPrivate(name);
    if (fd >= 0) {
      *path = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

void docCloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

void docDropSwap(TextDoc* doc) {
  docCloseFd(&doc->swapFd);
  // Only a file this document made is deleted. The name is cleared afterwards, since the deletion
  // and the comparison with copyName need it.
  if (doc->swapMade) fsUnlink(doc->swapName.c_str());
  if (doc->copyName == doc->swapName) doc->copyName.clear();
  doc->swapName.clear();
  doc->swapMade = false;
}

void docDropTemp(TextDoc* doc, int* fd) {
  docCloseFd(fd);
  if (!doc->tempName.empty()) fsUnlink(doc->tempName.c_str());
  doc->tempName.clear();
}

void docDropReadFd(TextDoc* doc) { docCloseFd(&doc->readFd); }

// Size, both times and the file's identity together form the state that docChangedOnDisk compares
// with. On failure the old record stays.
bool docRecord(TextDoc* doc, int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  if (st.st_size >= kSizeLimit) {
    errno = EFBIG;
    return false;
  }
  doc->fileSize = static_cast<int32_t>(st.st_size);
  doc->modTime = nanos(st.st_mtim);
  doc->changeTime = nanos(st.st_ctim);
  doc->fileDev = st.st_dev;
  doc->fileIno = st.st_ino;
  return true;
}

int docStat(TextDoc* doc, int fd) {
  // With a descriptor, a failure keeps the old record; without one, the record is zeroed, which
  // docCheckDisk reads as a file never seen.
  if (fd >= 0) return docRecord(doc, fd) ? 0 : -1;
  fd = docOpenMode(doc->fileName.c_str(), 0);
  const bool ok = fd >= 0 && docRecord(doc, fd);
  if (fd >= 0) ::close(fd);
  if (ok) return 0;
  doc->fileSize = 0;
  doc->modTime = doc->changeTime = 0;
  doc->fileDev = doc->fileIno = 0;
  return -1;
}

// Answers 1 when the file is unchanged and 0 when it has changed or cannot be examined. A change
// is recorded at once, so the next comparison is with the new state, while changedOnDisk stays set
// until docReopen clears it.
int docChangedOnDisk(TextDoc* doc, int fd) {
  if (doc->changedOnDisk) return 0;
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  if (st.st_size == doc->fileSize && nanos(st.st_mtim) == doc->modTime &&
      nanos(st.st_ctim) == doc->changeTime && st.st_ino == doc->fileIno &&
      st.st_dev == doc->fileDev)
    return 1;
  docRecord(doc, fd);
  doc->changedOnDisk = 1;
  return 0;
}

int docCheckDisk(TextDoc* doc) {
  // No look at the disk while the document holds its file or has a swap file, nor once a change is
  // known. The answer has the same sense as in docChangedOnDisk: 1 means unchanged.
  if (doc->swapFd >= 0 || doc->ownFd >= 0 || doc->changedOnDisk || doc->fileName.empty() ||
      (doc->flags & kDocNoFile))
    return doc->changedOnDisk ? 0 : 1;
  const int fd = docOpenMode(doc->fileName.c_str(), 0);
  if (fd < 0) {
    // A file never seen stays unseen; one that went away has changed.
    if (doc->modTime == 0) return 1;
    doc->fileSize = 0;
    doc->modTime = doc->changeTime = 0;
    doc->fileDev = doc->fileIno = 0;
    doc->changedOnDisk = 1;
    return 0;
  }
  const int answer = docChangedOnDisk(doc, fd);
  ::close(fd);
  return answer;
}

bool docMakeDecodedCopy(TextDoc* doc, TUniFile* reader) {
  if (!makeCopyFile(doc)) return false;
  // The record describes the original file, not the copy, so later checks compare with what the
  // user's file was when it was decoded.
  if (!docRecord(doc, uniFileHandle(reader)) || !decodeInto(doc, reader)) {
    const int saved = errno;
    docDropSwap(doc);
    errno = saved;
    return false;
  }
  doc->flags |= kDocDecoded | kDocSwapped;
  doc->encoding = static_cast<int32_t>(uniFileGetEncoding(reader));
  doc->codePage = 0;
  return true;
}

bool docSetUpStorage(TextDoc* doc, const char* fileName, TextEncoding encoding) {
  doc->number = docNextNumber();
  // Listed before anything can fail: docClose acts only on listed documents, so it can also clean
  // up after a failed setup.
  ringAppend(docList(), doc);
  doc->flags |= kDocListed;
  if (doc->flags & kDocMemory) return true;
  if (encoding <= 3) doc->encoding = doc->codePage = static_cast<uint8_t>(encoding);
  if (!fileName) {
    doc->flags |= kDocNoFile;
    if (teIsUnicode(encoding) && !prepareEmptyCopy(doc, encoding)) return false;
    docResetFromFile(doc);
    return true;
  }
  char* full = fsFullPath(nullptr, fileName, 0);
  if (!full) return false;
  doc->fileName = full;
  std::free(full);
  // Only regular files: a pipe or a device would block or never end.
  FsStat64 st;
  if (fsStat64(doc->fileName.c_str(), &st) == 0 && !(st.mode & 0x8000)) {
    errno = EINVAL;
    return false;
  }
  int err = 0;
  TUniFile* reader = uniFileOpenErr(doc->fileName.c_str(), ufRead, 0, 0, false, &err);
  // Encoding 0 means the bytes can be used as they are; other encodings are worked on through a
  // decoded copy.
  if (reader && uniFileGetEncoding(reader) != 0) {
    const bool made = docMakeDecodedCopy(doc, reader);
    uniFileClose(reader);
    if (!made) return false;
  } else {
    uniFileClose(reader);
    // Opened only to record the file's state, and closed again without a lock; the lock comes with
    // docPrepareEdit.
    const int fd = docOpenMode(doc->fileName.c_str(), 0);
    if (fd >= 0) {
      const bool recorded = docRecord(doc, fd);
      ::close(fd);
      if (!recorded) return false;
    } else if ((doc->flags & kDocReadOnly) || errno != ENOENT) {
      return false;
    } else {
      doc->flags |= kDocNewFile;
      if (teIsUnicode(encoding) && !prepareEmptyCopy(doc, encoding)) return false;
    }
  }
  docResetFromFile(doc);
  return true;
}

void docResetFromFile(TextDoc* doc) {
  int32_t size = doc->fileSize;
  // A decoded copy or a spilled text is the whole swap file, whatever the
  // own file's size.
  if (doc->flags & (kDocDecoded | kDocSwapped)) {
    struct stat st;
    size =
        doc->swapFd >= 0 && ::fstat(doc->swapFd, &st) == 0 ? static_cast<int32_t>(st.st_size) : 0;
  }
  docResetTable(doc, size);
}

void docReopen(TextDoc* doc) {
  doc->changedOnDisk = 0;
  docDropReadFd(doc);
  // The file's text replaces what was spilled from the old one.
  if (!(doc->flags & kDocDecoded) && !(doc->flags & kDocNoFile) && (doc->flags & kDocSwapped)) {
    docDropSwap(doc);
    doc->flags &= ~kDocSwapped;
  }
  docResetFromFile(doc);
}

void docReload(TextDoc* doc) {
  // The cursor's offset means nothing in the new text: it goes back to its
  // line and column there, or the nearest place.
  const int32_t line = doc->line, column = doc->column;
  // Emptying the window and marking offsets and counts unknown keeps values of the old text from
  // being used with the new one.
  doc->windowCursor = doc->windowEnd = doc->windowBuffer;
  doc->lineCount = doc->cursorOffset = doc->lineStart = -1;
  for (void* w = ringFirst(&doc->windows); w; w = ringNext(&doc->windows, w))
    static_cast<DocWindow*>(w)->topOffset = -1;
  docReopen(doc);
  doc->line = doc->column = 0;
  if (docGoto(doc, line, column) != 0) docGoto(doc, 0, 0);
  for (void* w = ringFirst(&doc->windows); w; w = ringNext(&doc->windows, w))
    if (static_cast<DocWindow*>(w)->reposition)
      static_cast<DocWindow*>(w)->reposition(static_cast<DocWindow*>(w));
}

// Answers 0 when editing may begin. A file that changed meanwhile answers -1 with changedOnDisk
// set, which tells docLockForEdit to reload and try again; -1 without that mark is final.
int docPrepareEdit(TextDoc* doc) {
  if (doc->flags & (kDocMemory | kDocReadOnly)) return -1;
  if (doc->flags & kDocDecoded) {
    if (doc->decoder || doc->fileName.empty() || !fileExists(doc->fileName)) return 0;
    // The decoder stays open after success and so holds the file while the copy is edited.
    doc->decoder = uniFileOpen(doc->fileName.c_str(), ufReadWrite, 0, 0, true);
    if (!doc->decoder) return -1;
    if (docChangedOnDisk(doc, uniFileHandle(doc->decoder))) return 0;
    // The file changed, so the copy is decoded again here; docReload then only has to pick up the
    // new text.
    if (!decodeInto(doc, doc->decoder)) {
      uniFileClose(doc->decoder);
      doc->decoder = nullptr;
    }
    return -1;
  }
  if (doc->fileName.empty() || (doc->flags & kDocNoFile) || doc->ownFd >= 0 || doc->swapFd >= 0)
    return 0;
  const int fd = docOpenMode(doc->fileName.c_str(), 4);
  if (fd < 0) return -1;
  // A document with no recorded state, such as a new file, has nothing to compare. Mode 4 has just
  // created that file if it was missing.
  if ((doc->modTime != 0 || doc->fileSize != 0) && !docChangedOnDisk(doc, fd)) {
    ::close(fd);
    return -1;
  }
  // The descriptor is kept because closing it would give up the write lock.
  doc->ownFd = fd;
  docDropReadFd(doc);
  return 0;
}

int docLockForEdit(TextDoc* doc, int* reloaded) {
  // A file another program keeps rewriting ends the loop after some tries.
  constexpr int kTries = 8;
  if (reloaded) *reloaded = 0;
  int answer = docPrepareEdit(doc);
  // Usual course after a change: the first try sets the mark and answers -1, docReload clears it,
  // and the second try finds the recorded state and answers 0 with *reloaded at 1.
  for (int i = 0; i < kTries && doc->changedOnDisk; ++i) {
    docReload(doc);
    if (reloaded) *reloaded = 1;
    answer = docPrepareEdit(doc);
  }
  return doc->changedOnDisk ? -1 : answer;
}

int docOpenSwap(TextDoc* doc) {
  // Only a document without a name gets a file here; a named one answers its present descriptor,
  // which may be -1.
  if (doc->swapFd >= 0 || !doc->fileName.empty()) return doc->swapFd;
  std::string path;
  doc->swapFd = docMakeFile(doc, "SWP", &path);
  if (doc->swapFd < 0) return -1;
  // The swap file's name also becomes the document's name, so from here on fileName is no longer
  // empty.
  doc->swapName = doc->fileName = path;
  doc->swapMade = true;
  return doc->swapFd;
}

void docClose(TextDoc* doc) {
  // Clearing the flag makes a second close do nothing.
  if (!(doc->flags & kDocListed)) return;
  ringRemove(docList(), doc);
  doc->flags &= ~kDocListed;
  if (doc->flags & kDocMemory) return;
  docCloseFd(&doc->ownFd);
  docDropReadFd(doc);
  docDropSwap(doc);
  doc->flags &= ~kDocSwapped;
  if (doc->decoder) uniFileClose(doc->decoder);
  doc->decoder = nullptr;
  int none = -1;
  docDropTemp(doc, &none);
}

void docRevert(TextDoc* doc) {
  docCloseFd(&doc->ownFd);
  docDropReadFd(doc);
  int none = -1;
  docDropTemp(doc, &none);
  if (doc->flags & kDocDecoded) {
    // The copy is made again from the file: spills have rewritten it.
    TUniFile* reader = doc->decoder;
    if (!reader) reader = uniFileOpen(doc->fileName.c_str(), ufRead, 0, 0, false);
    // A decoder already held is used again; otherwise the file is opened for this one pass and
    // must still need decoding, or the copy stays as it is.
    if (reader && (reader == doc->decoder || uniFileGetEncoding(reader) != 0)) {
      // The held decoder has been read through before, so it must start again.
      uniFileRewind(reader);
      decodeInto(doc, reader);
      docRecord(doc, uniFileHandle(reader));
    }
    if (reader != doc->decoder) uniFileClose(reader);
    doc->flags &= ~kDocModified;
  } else {
    if (doc->flags & kDocSwapped) docDropSwap(doc);
    doc->flags &= ~kDocSwapped;
  }
  docResetFromFile(doc);
}

std::string docReplaceExt(const std::string& path, const char* extension) {
  const size_t dot = path.rfind('.');
  // The extension brings its own dot, unlike in docMakeFile: "a.txt" with ".bak" gives "a.bak",
  // and a path without a dot just gets it appended.
  return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

void docSetCodePage(TextDoc* doc, uint32_t codePage) {
  // A decoded document is tied to code page 0 and keeps the encoding of its file; values above 3
  // also become 0.
  if (codePage > 3 || (doc->flags & kDocDecoded)) codePage = 0;
  doc->codePage = static_cast<uint8_t>(codePage);
  // The journal holds bytes of this document, so its code page must stay the same.
  if (doc->journal) doc->journal->codePage = doc->codePage;
  if (!(doc->flags & kDocDecoded)) doc->encoding = static_cast<int32_t>(codePage);
}

// The pointer belongs to the document and holds only until keptCopy changes or the document goes.
const char* docKeptCopy(TextDoc* doc) { return doc->keptCopy.c_str(); }
