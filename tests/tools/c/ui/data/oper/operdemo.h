// condemo run over a temporary tools folder with the tools message file
// (messages 1 "Нет оператора", 2 "Неверный пароль", 73 and 245), the
// screen read from the headless console's dump (a run without keys has
// none to wait for).
#pragma once

#include <string>
#include <vector>

#include "kttest.h"

struct OperRun {
  int status;
  std::string out;
};

class OperDemo {
 public:
  OperDemo() {
    run({"mkusermsg", dir.file("tools.msg"), "1:0:Нет оператора", "2:0:Неверный пароль",
         "73:0:Нечего запускать", "245:0:Нет пункта"});
  }
  OperRun run(std::vector<std::string> args, const char* keys = nullptr) {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", keys);
    kttest::ScopedEnv dumpTo("KTCON_DUMP", keys ? dir.file("dump").c_str() : nullptr);
    kttest::ScopedEnv tools("KTEXEDIR", kttest::binDir().c_str());
    args.insert(args.begin(), kttest::testBinDir() + "/condemo");
    OperRun r;
    r.status = kttest::runProgram(args, &r.out, dir.path());
    return r;
  }
  std::string dump() const { return kttest::readFile(dir.file("dump")); }
  // How many files of the folder hold the text anywhere in their bytes.
  int filesHolding(const std::string& text) {
    OperRun r;
    r.status = kttest::runProgram({"/bin/sh", "-c", "grep -a -l -F -e \"$0\" ./* | wc -l", text},
                                  &r.out, dir.path());
    return std::stoi(r.out);
  }
  kttest::TempDir dir;
};
