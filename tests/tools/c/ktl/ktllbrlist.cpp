// Structure libraries of the test host from a text list.
#include "ktllbrlist.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <type_traits>
#include <vector>

#include "ktl/ktlstruclib.h"

namespace {

// Parses a text list into libraries, structures and fields, and answers the interpreter's library
// messages from them. Loading fills two file-wide variables that the answers read, so it has to
// come first. An open request turns a name into a handle, a structure request finds its library by
// that handle and gets a ring of newly allocated field entries, and a free request deletes them
// again. Loading another list replaces the libraries, so handles given out before then index the
// new list.
struct Field {
  std::string name;
  // A decimals of -1 means the line gave no DEC, which differs from a given 0 when the answer to
  // the structure request is chosen.
  int type = 0, length = 0, decimals = -1;
};
struct Struct {
  std::string name;
  std::vector<Field> fields;
};
struct Library {
  std::string name;
  std::vector<Struct> structs;
};

std::vector<Library> libraries;
std::string folder;

// Both kinds of slash end the directory, so "lib\panel.v1.lbr" becomes "panel.v1". A name that
// starts with its single dot is kept whole, and null gives an empty name.
std::string baseName(const char* path) {
  std::string name = path ? path : "";
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

const Struct* structOf(intptr_t library, const char* name) {
  // Handles start at 1, so 0, negative values and those past the end find nothing.
  if (library < 1 || size_t(library) > libraries.size() || !name) return nullptr;
  for (const Struct& s : libraries[size_t(library) - 1].structs)
    if (strcasecmp(s.name.c_str(), name) == 0) return &s;
  return nullptr;
}

template <class Entry>
void fill(LbrStructReq* req, const Struct& s) {
  // Each field starts where the one before it ends: lengths 10 and 4 give offsets 0 and 10.
  int offset = 0;
  for (const Field& f : s.fields) {
    auto* e = new Entry{};
    e->type = f.type, e->length = f.length, e->offset = offset;
    // Compiled just for the entry type with decimals, where a field without DEC is passed on as 0.
    if constexpr (std::is_same_v<Entry, LbrFieldDec>) e->decimals = int16_t(std::max(f.decimals, 0));
    std::snprintf(e->name, sizeof e->name, "%s", f.name.c_str());
    offset += f.length;
    ringAppend(&req->fields, e);
  }
}

// Entry must be the type that fill allocated, because the ring hands back plain void pointers.
template <class Entry>
void release(LbrStructReq* req) {
  while (void* e = ringPopFirst(&req->fields)) delete static_cast<Entry*>(e);
}

}  // namespace

bool ktlLbrListLoad(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "ktlrun: cannot read the library list %s\n", path.c_str());
    return false;
  }
  const size_t slash = path.find_last_of('/');
  folder = slash == std::string::npos ? "." : path.substr(0, slash);
  libraries.clear();
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    std::istringstream words(line);
    std::string word, name;
    // Skipped lines still count in n, so the number in the message matches the file.
    if (!(words >> word) || word[0] == '#') continue;
    words >> name;
    Field f{name};
    // For a FIELD line the test also reads type and length, which leaves the stream in front of
    // the optional DEC.
    const bool ok = !name.empty() &&
                    (word == "LIB" || (word == "STRUCT" && !libraries.empty()) ||
                     (word == "FIELD" && !libraries.empty() && !libraries.back().structs.empty() &&
                      words >> f.type >> f.length));
    if (!ok) {
      std::fprintf(stderr, "ktlrun: line %d of the library list: %s\n", n, line.c_str());
      return false;
    }
    if (word == "LIB") {
      libraries.push_back({name, {}});
    } else if (word == "STRUCT") {
      libraries.back().structs.push_back({name, {}});
    } else {
      // A failed read can store 0, which would look like a given DEC, so -1 is put back.
      if (!(words >> f.decimals)) f.decimals = -1;
      libraries.back().structs.back().fields.push_back(f);
    }
  }
  return true;
}

int ktlLbrListAnswer(int code, void* data) {
  switch (code) {
    case kMsgLbrPath: {
      auto* req = static_cast<LbrPathReq*>(data);
      // The path points into folder and holds until the next load changes that string.
      if (req->ask > 0) req->path = folder.c_str();
      return 1;
    }
    case kMsgLbrOpen: {
      auto* req = static_cast<LbrOpenReq*>(data);
      const std::string wanted = baseName(req->name);
      for (size_t i = 0; i < libraries.size(); ++i)
        if (strcasecmp(libraries[i].name.c_str(), wanted.c_str()) == 0) {
          // One more than the index, so that 0 is not a handle.
          req->handle = intptr_t(i + 1);
          return 0;
        }
      req->status = 12;
      return 0;
    }
    case kMsgLbrClose:
      return 0;
    case kMsgLbrStructDec:
    case kMsgLbrStruct: {
      auto* req = static_cast<LbrStructReq*>(data);
      const Struct* s = structOf(req->library, req->name);
      bool decimals = false;
      for (const Field& f : s ? s->fields : std::vector<Field>{}) decimals |= f.decimals >= 0;
      // Leaves before the status is touched when no field has DEC. A structure that is not found
      // ends here too, so its status 4 comes from the request without decimals.
      if (code == kMsgLbrStructDec && !decimals) return 0;
      req->status = s ? 0 : 4;
      if (!s) return 0;
      if (code == kMsgLbrStructDec)
        fill<LbrFieldDec>(req, *s);
      else
        fill<LbrField>(req, *s);
      return code == kMsgLbrStructDec ? 1 : 0;
    }
    case kMsgLbrFreeListDec:
      release<LbrFieldDec>(static_cast<LbrStructReq*>(data));
      return 0;
    case kMsgLbrFreeList:
      release<LbrField>(static_cast<LbrStructReq*>(data));
      return 0;
    default:
      return -1;
  }
}
