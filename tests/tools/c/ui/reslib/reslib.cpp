// reslib: creates, lists, changes and reads resource and help libraries from
// the command line.
//
//   reslib create LIB [--help]     (or create --help LIB)
//   reslib list LIB                 NAME KIND SIZE VERSION (help: TOPIC SIZE)
//   reslib add LIB NAME KIND FILE [--max N] [--journal] [--version V]
//   reslib del LIB NAME KIND
//   reslib ren LIB OLD KIND NEW
//   reslib cat LIB NAME KIND        the record's data on standard output
//   reslib addtopic LIB TOPIC FILE  FILE: lines "value1 TAB value2 TAB text"
//   reslib topic LIB TOPIC          the topic's items as such lines
//   reslib export-menu LIB NAME OUT the text export of a menu record (kind
//                                   15) written to OUT, in CP866
//
// Names, help texts and messages are UTF-8 here and CP866 in the library.
// With --version the record is written through a stream of that content
// version.  A failure writes the code's text to standard error and exits 1;
// a wrong command line exits 2.
#include "res/reslib.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/ktexception.h"
#include "files/fssysname.h"
#include "ui/menu/menuload.h"

namespace {

struct Failure {
  int code;
};

void check(int rc) {
  if (rc != 0) throw Failure{rc};
}

[[noreturn]] void usage() {
  std::cerr << "usage: reslib create LIB [--help] | list LIB |"
               " add LIB NAME KIND FILE [--max N] [--journal] [--version V] |"
               " del LIB NAME KIND | ren LIB OLD KIND NEW | cat LIB NAME KIND |"
               " addtopic LIB TOPIC FILE | topic LIB TOPIC | export-menu LIB NAME OUT\n";
  std::exit(2);
}

int number(const std::string& text) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < INT32_MIN || v > INT32_MAX) usage();
  return static_cast<int>(v);
}

std::string oem(const std::string& utf8) { return fsUtf8ToCp(utf8, cpKtOem); }
std::string utf8(const std::string& oemText) { return fsCpToUtf8(oemText, cpKtOem); }

// A record name to write, delete or rename, in CP866; one the index would
// cut is refused.
std::string recordName(const std::string& utf8Name) {
  std::string name = oem(utf8Name);
  if (!resLibNameFits(name.c_str())) {
    std::cerr << "reslib: the name " << utf8Name << " is longer than 8 characters\n";
    std::exit(1);
  }
  return name;
}

std::string readInput(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "reslib: cannot read " << path << "\n";
    std::exit(1);
  }
  return {std::istreambuf_iterator<char>(in), {}};
}

// An open library, closed (and its catalogue written back) at the end.
class Library {
 public:
  Library(const std::string& path, uint32_t flags, bool help) : name_(fsFromSysText(path.c_str())) {
    check(help ? hlpLibOpen(&lib_, name_.c_str(), flags) : resLibOpen(&lib_, name_.c_str(), flags));
  }
  // Opens a library of either kind for reading.
  explicit Library(const std::string& path) : name_(fsFromSysText(path.c_str())) {
    int rc = resLibOpen(&lib_, name_.c_str(), kResOpenLoad);
    if (rc == kResBadFormat) {
      rc = hlpLibOpen(&lib_, name_.c_str(), kResOpenLoad);
      help_ = true;
    }
    check(rc);
  }
  ~Library() { resLibClose(&lib_); }
  void close() { check(resLibClose(&lib_)); }
  ResLib* get() { return &lib_; }
  bool help() const { return help_; }

 private:
  ResLib lib_;
  std::string name_;
  bool help_ = false;
};

int putAll(ResLib* lib, void* arg) {
  const auto* data = static_cast<const std::string*>(arg);
  return resLibPut(lib, data->data(), static_cast<int32_t>(data->size()));
}

void cmdList(const std::string& path) {
  Library lib(path);
  ResLibIter iter{};
  resLibIterInit(&iter, lib.get());
  while (const void* entry = resLibIterNext(&iter)) {
    ResRecHeader header{};
    int64_t size = 0;
    check(resLibEntryHeader(lib.get(), entry, &header, &size));
    if (lib.help()) {
      std::cout << static_cast<const HlpEntry*>(entry)->topic << " " << size << "\n";
    } else {
      const auto* e = static_cast<const ResEntry*>(entry);
      std::cout << utf8(e->name) << " " << int{e->kind} << " " << size << " " << int{header.version}
                << "\n";
    }
  }
}

void cmdAdd(const std::vector<std::string>& a) {
  if (a.size() < 6) usage();
  int32_t maxSize = -1;
  int version = -1;
  uint32_t flags = kResOpenWrite;
  for (size_t i = 6; i < a.size(); ++i) {
    if (a[i] == "--journal")
      flags |= kResOpenJournaled;
    else if (a[i] == "--max" && i + 1 < a.size())
      maxSize = number(a[++i]);
    else if (a[i] == "--version" && i + 1 < a.size())
      version = number(a[++i]);
    else
      usage();
  }
  std::string data = readInput(a[5]);
  Library lib(a[2], flags, false);
  std::string name = recordName(a[3]);
  int kind = number(a[4]);
  if (version < 0) {
    check(resLibWrite(lib.get(), name.c_str(), kind, &data, putAll, maxSize));
  } else {
    ResStream stream;
    check(resStreamOpen(&stream, lib.get(), 2, name.c_str(), kind, version, maxSize));
    int rc = resStreamWrite(&stream, data.data(), static_cast<int32_t>(data.size()), nullptr);
    int closed = resStreamClose(&stream, false);
    check(rc != 0 ? rc : closed);
  }
  lib.close();
}

int copyOut(ResLib* lib, void*) {
  std::vector<char> data(static_cast<size_t>(resLibCurrentSize()));
  for (size_t got = 0; got < data.size();) {
    ssize_t n = ::read(lib->fd, data.data() + got, data.size() - got);
    if (n <= 0) return kResRead;
    got += static_cast<size_t>(n);
  }
  std::cout.write(data.data(), static_cast<std::streamsize>(data.size()));
  return 0;
}

void cmdAddTopic(const std::string& path, int topic, const std::string& file) {
  std::istringstream in(oem(readInput(file)));
  std::vector<std::string> texts;
  std::vector<ResTextItem> items;
  for (std::string line; std::getline(in, line);) {
    size_t t1 = line.find('\t'), t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 == std::string::npos) usage();
    items.push_back(
        {nullptr, number(line.substr(0, t1)), number(line.substr(t1 + 1, t2 - t1 - 1))});
    texts.push_back(line.substr(t2 + 1));
  }
  for (size_t i = 0; i < items.size(); ++i)
    items[i].text = texts[i].empty() ? nullptr : texts[i].data();
  ResTextGroup group{items.data(), static_cast<int32_t>(items.size()), nullptr, 0};
  Library lib(path, kResOpenWrite, true);
  check(hlpLibWriteTexts(lib.get(), topic, &group));
  lib.close();
}

void cmdTopic(const std::string& path, int topic) {
  Library lib(path, kResOpenLoad, true);
  ResTextGroup group{};
  check(hlpLibLoadTexts(lib.get(), topic, &group));
  for (int i = 0; i < group.count; ++i) {
    const ResTextItem& item = group.items[i];
    std::cout << item.value1 << "\t" << item.value2 << "\t"
              << (item.text ? utf8(item.text) : std::string()) << "\n";
  }
  resLibFreeTexts(&group);
}

void run(const std::vector<std::string>& a) {
  if (a.size() < 3) usage();
  const std::string& cmd = a[1];
  if (cmd == "create" &&
      (a.size() == 3 || (a.size() == 4 && (a[2] == "--help") != (a[3] == "--help")))) {
    const bool help = a.size() == 4;
    Library lib(help && a[2] == "--help" ? a[3] : a[2], kResOpenCreate | kResOpenNew, help);
    lib.close();
  } else if (cmd == "list" && a.size() == 3) {
    cmdList(a[2]);
  } else if (cmd == "add") {
    cmdAdd(a);
  } else if (cmd == "del" && a.size() == 5) {
    Library lib(a[2], kResOpenWrite, false);
    check(resLibDelete(lib.get(), recordName(a[3]).c_str(), number(a[4])));
    lib.close();
  } else if (cmd == "ren" && a.size() == 6) {
    Library lib(a[2], kResOpenWrite, false);
    check(
        resLibRename(lib.get(), recordName(a[3]).c_str(), number(a[4]), recordName(a[5]).c_str()));
    lib.close();
  } else if (cmd == "cat" && a.size() == 5) {
    Library lib(a[2], kResOpenLoad, false);
    check(resLibLoad(lib.get(), oem(a[3]).c_str(), number(a[4]), nullptr, copyOut));
  } else if (cmd == "addtopic" && a.size() == 5) {
    cmdAddTopic(a[2], number(a[3]), a[4]);
  } else if (cmd == "topic" && a.size() == 4) {
    cmdTopic(a[2], number(a[3]));
  } else if (cmd == "export-menu" && a.size() == 5) {
    // The menus report their own errors.
    Library lib(a[2], kResOpenLoad, false);
    if (menuExport(lib.get(), fsFromSysText(a[4].c_str()).c_str(), oem(a[3]).c_str()) != 0) {
      lib.close();
      std::exit(1);
    }
  } else {
    usage();
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    run(std::vector<std::string>(argv, argv + argc));
    std::cout.flush();
    return 0;
  } catch (const Failure& f) {
    std::cerr << utf8(resLibErrorText(f.code)) << "\n";
  } catch (const KTException& e) {
    std::cerr << "reslib: " << e.what() << "\n";
  }
  return 1;
}
