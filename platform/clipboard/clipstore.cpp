// The clipboard store: its folder, the holder's lock and the format files.
#include "clipboard/clipstore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// A registered id is this base plus the name's index in registered(): the first name gets 0xC000,
// the third 0xC002.
constexpr uint32_t kFirstRegistered = 0xC000;
constexpr size_t kMaxData = 64u << 20;
// The lock file lives among the format files, so validName refuses this name and clipStoreEmpty
// skips it. Unlinking it would let another process lock a new file while the old lock is still
// held.
constexpr const char* kLockName = "lock";

std::mutex registryLock;
std::vector<std::string>& registered() {
  static std::vector<std::string> names;
  return names;
}

// Doubles as the open flag: -1 means closed. It is set and cleared together with openFolder, which
// has a meaning only while this is 0 or more.
int lockFd = -1;
std::string openFolder;

std::string tempFolder() {
  for (const char* var : {"TMP", "TEMP", "TMPDIR"}) {
    const char* dir = std::getenv(var);
    if (dir && *dir && ::access(dir, F_OK) == 0) return dir;
  }
  return "/tmp";
}

// Ids depend on the order of registration in each process, but files are found by name, so two
// processes share a registered format even when their ids for it differ. An id not registered in
// this process gives "".
std::string formatName(uint32_t format) {
  switch (format) {
    case kCfText:
      return "CF_TEXT";
    case kCfOemText:
      return "CF_OEMTEXT";
    case kCfUnicodeText:
      return "CF_UNICODETEXT";
    case kCfLocale:
      return "CF_LOCALE";
    default:
      break;
  }
  std::lock_guard<std::mutex> hold(registryLock);
  if (format >= kFirstRegistered && format - kFirstRegistered < registered().size())
    return registered()[format - kFirstRegistered];
  return std::string();
}

// The name becomes a file name: without '/' it stays inside the folder, and without '.' it cannot
// look like a temporary file. The limit of 200 leaves room for the dots and process id that
// clipStorePut adds, within the usual 255 bytes.
bool validName(const char* name) {
  if (!name || !*name || std::strlen(name) > 200) return false;
  for (const char* p = name; *p; ++p)
    if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') ||
          *p == '_'))
      return false;
  return std::strcmp(name, kLockName) != 0;
}

// The path of a format's file in the open store; "" with errno set.
std::string formatPath(uint32_t format) {
  if (lockFd < 0) {
    errno = EBADF;
    return std::string();
  }
  const std::string name = formatName(format);
  if (name.empty()) {
    errno = EINVAL;
    return std::string();
  }
  return openFolder + "/" + name;
}

}  // namespace

uint32_t clipStoreRegister(const char* name) {
  if (!validName(name)) return 0;
  std::lock_guard<std::mutex> hold(registryLock);
  auto& names = registered();
  // Names are never removed, so an index, and with it an id, stays valid for the life of the
  // process.
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return kFirstRegistered + static_cast<uint32_t>(i);
  names.emplace_back(name);
  return kFirstRegistered + static_cast<uint32_t>(names.size() - 1);
}

std::string clipStoreFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The temp folder may be shared between users, so the user id goes into the name there.
  const std::string folder = runtime && *runtime
                                 ? std::string(runtime) + "/kt-clipboard"
                                 : tempFolder() + "/kt-clipboard-" + std::to_string(::geteuid());
  // An existing folder is accepted at this point because the checks below apply to it just the
  // same.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  struct stat st;
  // lstat does not follow a link, so a link to a directory fails the S_ISDIR test. The mask 077
  // picks the group and other rights: 0700 leaves 0, while 0750 leaves 050 and is refused.
  if (::lstat(folder.c_str(), &st) != 0) return std::string();
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    errno = EACCES;
    return std::string();
  }
  return folder;
}

int clipStoreOpen() {
  // A second open in the same process must fail here: its new descriptor would wait for the lock
  // that the first one holds, and never get it.
  if (lockFd >= 0) {
    errno = EBUSY;
    return -1;
  }
  const std::string folder = clipStoreFolder();
  if (folder.empty()) return -1;
  const std::string lockPath = folder + "/" + kLockName;
  // The lock belongs to the open file description. Without O_CLOEXEC a program started meanwhile
  // would inherit the descriptor and keep the lock after clipStoreClose.
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // The zeroed start and length make the lock cover the whole file, and open file description
  // locks require l_pid to be 0.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  int rc;
  while ((rc = ::fcntl(fd, F_OFD_SETLKW, &fl)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  lockFd = fd;
  openFolder = folder;
  return 0;
}

void clipStoreClose() {
  if (lockFd < 0) return;
  ::close(lockFd);  // the lock goes with its descriptor
  lockFd = -1;
  openFolder.clear();
}

bool clipStoreIsOpen() { return lockFd >= 0; }

int clipStoreEmpty() {
  if (lockFd < 0) {
    errno = EBADF;
    return -1;
  }
  DIR* d = ::opendir(openFolder.c_str());
  if (!d) return -1;
  // Names are gathered first and removed after the directory is closed, so the removals cannot
  // disturb the listing.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.' && std::strcmp(e->d_name, kLockName) != 0) names.push_back(e->d_name);
  ::closedir(d);
  int answer = 0;
  for (const auto& name : names)
    if (::unlink((openFolder + "/" + name).c_str()) != 0 && errno != ENOENT) answer = -1;
  return answer;
}

int clipStorePut(uint32_t format, const void* data, size_t size) {
  const std::string path = formatPath(format);
  if (path.empty()) return -1;
  // The leading dot keeps an unfinished file out of the format names and out of clipStoreEmpty. A
  // leftover of the same name is unlinked first, since O_EXCL would fail on it.
  const std::string temp =
      openFolder + "/." + formatName(format) + "." + std::to_string(::getpid());
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const auto* p = static_cast<const char*>(data);
  // A write may take only part: of 10 bytes with 6 taken, the next round writes 4 from offset 6.
  // Size 0 skips the loop and stores an empty format.
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = e;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  // close can report a late write error, so the rename happens only after it succeeds; until then
  // the old data stays in place.
  if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    errno = e;
    return -1;
  }
  return 0;
}

int clipStoreGet(uint32_t format, std::string* data) {
  data->clear();
  const std::string path = formatPath(format);
  if (path.empty()) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxData) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  data->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < data->size()) {
    const ssize_t n = ::read(fd, data->data() + done, data->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  data->resize(done);
  return 0;
}

// Also false while the store is closed, because formatPath then gives "".
bool clipStoreHas(uint32_t format) {
  const std::string path = formatPath(format);
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
