// Writing a document's text back: save, spill, saves through an encoding
// and save as.  Every way writes the whole text into a new temporary file
// first; only then is the target emptied and the copy made.  A save puts
// the temporary file on disk before, and the target after, the copy (a
// spill, scratch, does not).  A copy that fails keeps the temporary file,
// which then holds the only complete text (docKeptCopy).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>

#include "edit/doc/docinternal.h"
#include "files/fsapi.h"
#include "textfile/unifileapi.h"

namespace {

constexpr int32_t kChunk = 65536;

bool hasFilePiece(TextDoc* doc) {
  for (uint8_t* p = doc->tableStart; pieceTag(p) != kPieceEnd; p = nextPiece(p))
    if (pieceTag(p) == kPieceFile) return true;
  return false;
}

// The whole text into a sink from offset 0; the storage position is kept.
template <typename Sink>
bool writeText(TextDoc* doc, Sink sink) {
  std::unique_ptr<char[]> chunk(new (std::nothrow) char[kChunk]);
  if (!chunk) return false;
  const int32_t at = docTell(doc);
  docSeek(doc, 0);
  bool ok = true;
  for (int32_t n; ok && (n = docRead(doc, chunk.get(), kChunk)) != 0;)
    ok = n > 0 && sink(chunk.get(), n);
  docSeek(doc, at);
  return ok;
}

bool writeRaw(TextDoc* doc, int fd) {
  return writeText(
      doc, [fd](const char* p, int32_t n) { return docWriteFull(fd, p, static_cast<size_t>(n)); });
}

// The text through a writer of the encoding, from the code page the text is
// in, line ends as they stand.
bool writeEncoded(TextDoc* doc, int fd, TextEncoding encoding, CodePageId codePage) {
  const int own = ::dup(fd);
  if (own < 0) return false;
  TUniFile writer(encoding, codePage, ufEolCrLf);
  if (!writer.adopt(own, ufWrite, kChunk)) return false;
  writer.setRaw(true);
  const bool ok =
      writeText(doc, [&writer](const char* p, int32_t n) { return writer.write(p, n) == n; });
  return writer.closeFile() && ok;
}

// Drops the temporary file and fails, errno kept.
int dropTempAndFail(TextDoc* doc, int* temp) {
  const int saved = errno;
  docDropTemp(doc, temp);
  errno = saved;
  return -1;
}

// A temporary file holding the text, on disk; -1 (nothing left behind) when
// it cannot be made or written.
template <typename Fill>
int tempWith(TextDoc* doc, Fill fill, bool durable = true) {
  int fd = docMakeFile(doc, "TMP", &doc->tempName);
  if (fd < 0) return -1;
  if (!fill(fd) || (durable && ::fsync(fd) != 0)) return dropTempAndFail(doc, &fd);
  return fd;
}

// Copies the temporary file into the target and drops it; a copy that fails
// keeps it (docKeptCopy), closed.
bool copyOrKeep(TextDoc* doc, int* temp, int target) {
  if (docCopyFile(*temp, target)) {
    docDropTemp(doc, temp);
    return true;
  }
  doc->keptCopy = doc->tempName;
  doc->tempName.clear();
  docCloseFd(temp);
  return false;
}

// After a copy into the target failed: the temporary file is kept and backs
// the text from now on, so the document still reads it whole.
void keepTemp(TextDoc* doc, int tempFd) {
  docDropSwap(doc);
  doc->keptCopy = doc->tempName;
  doc->tempName.clear();
  doc->swapFd = tempFd;
  struct stat st;
  docResetTable(doc, ::fstat(tempFd, &st) == 0 ? static_cast<int32_t>(st.st_size) : 0);
  doc->flags |= kDocSwapped | kDocModified;
}

// The own file held for writing: the one held for editing, else opened.
int ownTarget(TextDoc* doc) {
  if (doc->ownFd < 0) doc->ownFd = docOpenMode(doc->fileName.c_str(), 4);
  return doc->ownFd;
}

bool anotherHolds(TextDoc* doc, const std::string& path) {
  for (void* e = ringFirst(docList()); e; e = ringNext(docList(), e))
    if (e != doc && static_cast<TextDoc*>(e)->fileName == path) return true;
  return false;
}

// After a save: the file's times move past the recorded ones, so that a save
// within the same tick is still seen as newer.
void closeSaved(TextDoc* doc) {
  const int64_t before = doc->modTime;
  struct stat st;
  if (before != 0 && doc->ownFd >= 0 && ::fstat(doc->ownFd, &st) == 0 &&
      int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec <= before) {
    const int64_t later = before + 1000000000;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = later / 1000000000;
    times[0].tv_nsec = times[1].tv_nsec = later % 1000000000;
    ::futimens(doc->ownFd, times);
  }
  docCloseFd(&doc->ownFd);
  docDropReadFd(doc);
  docStat(doc, -1);
}

std::string fullPath(const char* name) {
  char* full = fsFullPath(nullptr, name, 0);
  if (!full) return std::string();
  std::string out(full);
  std::free(full);
  return out;
}

}  // namespace

int docSave(TextDoc* doc, int toSwap) {
  if (!doc->tableStart) return -1;
  if (toSwap ? !(doc->flags & kDocModified) : !docIsModified(doc)) return 0;
  if (!toSwap && (doc->flags & kDocNoFile)) {
    if (!(doc->flags & kDocUntitled)) return 0;
    errno = ENOENT;  // an untitled text needs a name first
    return -1;
  }
  if (!toSwap && (doc->flags & kDocDecoded)) return docSaveUniKeep(doc);
  if (doc->fileName.empty() && docOpenSwap(doc) < 0) return -1;
  const bool direct = !hasFilePiece(doc) && doc->swapFd >= 0 && doc->swapMade &&
                      ::ftruncate(doc->swapFd, 0) == 0 && ::lseek(doc->swapFd, 0, SEEK_SET) == 0;
  if (direct) {
    if (!writeRaw(doc, doc->swapFd)) return -1;
    doc->flags |= kDocSwapped;
  } else {
    // A spill is scratch: only a save is put on disk.
    int temp = tempWith(
        doc, [doc](int fd) { return writeRaw(doc, fd); }, !toSwap);
    if (temp < 0) return -1;
    int target;
    if (toSwap) {
      if (doc->swapFd >= 0 && !doc->swapMade) docDropSwap(doc);  // a kept copy stays as it is
      if (doc->swapFd < 0) doc->swapFd = docMakeFile(doc, "SWP", &doc->swapName);
      doc->swapMade = doc->swapFd >= 0;
      target = doc->swapFd;
    } else {
      target = ownTarget(doc);
    }
    if (target < 0) return dropTempAndFail(doc, &temp);
    if (toSwap) {
      doc->flags |= kDocSwapped;
    } else {
      docDropSwap(doc);
      doc->flags &= ~kDocSwapped;
    }
    if (!docCopyFile(temp, target, !toSwap)) {
      if (!toSwap) docCloseFd(&doc->ownFd);
      keepTemp(doc, temp);
      return -1;
    }
    docDropTemp(doc, &temp);
  }
  if (!toSwap && (doc->flags & kDocSwapped)) {
    // The direct way wrote the swap file: it is copied into the own file.
    const int target = ownTarget(doc);
    if (target < 0 || ::fsync(doc->swapFd) != 0 || !docCopyFile(doc->swapFd, target)) {
      docCloseFd(&doc->ownFd);
      return -1;
    }
    docDropSwap(doc);
    doc->flags &= ~kDocSwapped;
  }
  if (toSwap) {
    struct stat st;
    if (doc->swapFd >= 0 && ::fstat(doc->swapFd, &st) == 0)
      docResetTable(doc, static_cast<int32_t>(st.st_size));
    return 0;
  }
  closeSaved(doc);
  doc->flags &= ~kDocNewFile;
  docResetTable(doc, doc->fileSize);
  return 0;
}

int docSpill(TextDoc* doc, int needed) {
  if (!doc->notify || !doc->notify(doc, kDocTableFull, &needed)) return 0;
  return docSave(doc, 1);
}

int docSaveUni(TextDoc* doc, TextEncoding encoding, const char* name) {
  std::string target = name && *name ? fullPath(name) : doc->fileName;
  if (target.empty()) return -1;
  const bool renamed = target != doc->fileName;
  if (renamed && anotherHolds(doc, target)) return -1;
  if (!renamed && doc->lossy) {
    errno = EPERM;  // the copy lost characters: they are never written back
    return -1;
  }
  int temp = tempWith(doc, [doc, encoding](int fd) { return writeEncoded(doc, fd, encoding, 0); });
  if (temp < 0) return -1;
  int out = -1;
  if (!renamed && doc->decoder) {
    out = ::dup(uniFileHandle(doc->decoder));
  } else {
    out = docOpenMode(target.c_str(), 4);
  }
  if (out < 0) return dropTempAndFail(doc, &temp);
  // The decoded text stays whole in the copy file whatever the copy does.
  if (!copyOrKeep(doc, &temp, out)) {
    ::close(out);
    return -1;
  }
  if (doc->decoder) uniFileClose(doc->decoder);
  doc->decoder = nullptr;
  doc->fileName = target;
  doc->encoding = static_cast<int32_t>(encoding);
  docRecord(doc, out);
  ::close(out);
  doc->flags &= ~(kDocUntitled | kDocNoFile | kDocModified | kDocNewFile);
  return 0;
}

int docSaveUniKeep(TextDoc* doc) {
  return docSaveUni(doc, static_cast<TextEncoding>(doc->encoding), nullptr);
}

int docSaveAs(TextDoc* doc, const char* name, TextEncoding encoding) {
  doc->saveError = 0;
  if (!name || !*name || !doc->tableStart) return -1;
  const std::string target = fullPath(name);
  doc->saveAsName = target;
  if (doc->flags & kDocDecoded) {
    const int answer = docSaveUni(doc, encoding, name);
    if (answer != 0 || encoding > 3) return answer;
    docDropSwap(doc);
    doc->flags &= ~(kDocDecoded | kDocSwapped);
    docSetCodePage(doc, encoding);
    docResetFromFile(doc);
    return 0;
  }
  if (target.empty() || (target != doc->fileName && anotherHolds(doc, target))) return -1;
  // Over its own file the text must not rest on that file while it is
  // rewritten: it goes to the swap file first.
  if (target == doc->fileName && hasFilePiece(doc) && doc->swapFd < 0) {
    doc->flags |= kDocModified;
    if (docSave(doc, 1) != 0) return -1;
  }
  const CodePageId codePage = static_cast<CodePageId>(doc->encoding);
  int temp = tempWith(
      doc, [doc, encoding, codePage](int fd) { return writeEncoded(doc, fd, encoding, codePage); });
  if (temp < 0) return -1;
  docCloseFd(&doc->ownFd);
  docDropReadFd(doc);
  const int out = docOpenMode(target.c_str(), 4);
  if (out < 0) {
    doc->saveError = errno;
    return dropTempAndFail(doc, &temp);
  }
  if (!copyOrKeep(doc, &temp, out)) {
    doc->saveError = errno;
    ::close(out);
    return -1;
  }
  doc->fileName = target;
  docRecord(doc, out);
  ::close(out);
  docDropSwap(doc);
  doc->flags &= ~(kDocSwapped | kDocModified | kDocUntitled | kDocNoFile | kDocNewFile);
  if (teIsUnicode(encoding)) {
    TUniFile* reader = uniFileOpen(target.c_str(), ufRead, 0, 0, false);
    const bool made = reader && uniFileGetEncoding(reader) != 0 && docMakeDecodedCopy(doc, reader);
    uniFileClose(reader);
    if (!made) {
      docResetFromFile(doc);
      return -1;
    }
  } else {
    docSetCodePage(doc, encoding);
  }
  docResetFromFile(doc);
  return 0;
}

int docWriteCopy(TextDoc* doc, const char* name, int* fd) {
  if (fd) *fd = -1;
  const int out = docOpenMode(name, 2);
  if (out < 0) return -1;
  if (!writeRaw(doc, out)) {
    ::close(out);
    return -1;
  }
  if (fd)
    *fd = out;
  else
    ::close(out);
  return 0;
}
