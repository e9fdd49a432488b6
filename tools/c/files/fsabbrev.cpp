#include <cctype>
#include <cstring>
#include <string>

#include "files/fsname.h"

namespace {

// The first room characters of text with the last three made dots.
std::string headWithDots(const std::string& text, size_t room) {
  std::string out = text.substr(0, room);
  for (size_t i = out.size() >= 3 ? out.size() - 3 : 0; i < out.size(); ++i) out[i] = '.';
  return out;
}

}  // namespace

char* fsAbbrev(char* out, size_t size, const char* path) {
  if (size == 0) return nullptr;
  size_t room = size - 1;
  std::string result;
  if (std::strlen(path) <= room) {
    result = path;
  } else {
    std::string dir, base, ext;
    fsSplitPath(path, &dir, &base, &ext);
    std::string file = base + ext;
    if (file.size() < size && !dir.empty()) {
      // Keep "$" and a drive in front where they fit beside the dots and
      // the name, then as much of the directory's tail as room allows.
      std::string keep;
      size_t at = 0;
      if (dir[0] == '$' && keep.size() + 1 + 3 + file.size() <= room) keep += dir[at++];
      if (dir.size() > at + 1 && std::isalpha(static_cast<unsigned char>(dir[at])) &&
          dir[at + 1] == ':' && keep.size() + 2 + 3 + file.size() <= room) {
        keep.append(dir, at, 2);
        at += 2;
      }
      size_t left = room - file.size() - keep.size();
      std::string rest = dir.substr(at);
      std::string tail = left >= 3
                             ? "..." + rest.substr(rest.size() - std::min(rest.size(), left - 3))
                             : std::string(left, '.');
      result = keep + tail + file;
    } else {
      result = headWithDots(file, room);
    }
  }
  std::memcpy(out, result.c_str(), result.size() + 1);
  return out;
}
