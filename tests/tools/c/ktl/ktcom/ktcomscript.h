// Scripts run by ktlrun over the test KTCOM runtime: what a run prints,
// its exit status, and the runtime's lock and object balance after it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kttest.h"

namespace {

struct Row {
  const char* source;
  std::string out;  // "@" stands for the script's path, as "{F}" in the source
  int status = 0;
  const char* before = nullptr;  // hex bytes of "{F}.bin" before the run
  const char* after = nullptr;   // and after it
  std::vector<std::string> options = {};  // more options of ktlrun
  const char* shown = nullptr;   // the SHOWN lines after the balance line
};

std::string hexOf(const std::string& bytes) {
  std::string out;
  char b[3];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}
std::string bytesOf(const char* hex) {
  std::string out;
  for (const char* p = hex; p[0] && p[1]; p += 2)
    out += char(std::stoi(std::string(p, 2), nullptr, 16));
  return out;
}

// The balance line every run ends with: every lock entered was left and
// no object of the runtime outlives the run.
bool balanced(const std::string& tail) {
  int enters = -1, leaves = -2, alive = -1;
  return std::sscanf(tail.c_str(), "KTCOM: lock %d/%d, objects alive %d", &enters, &leaves,
                     &alive) == 3 &&
         enters == leaves && alive == 0;
}

void expectRuns(const std::vector<Row>& rows) {
  kttest::TempDir dir;
  const std::string path = dir.file("k.mac");
  for (const Row& r : rows) {
    std::string source = r.source, want = r.out;
    for (size_t at; (at = source.find("{F}")) != std::string::npos;) source.replace(at, 3, path);
    for (size_t at; (at = want.find('@')) != std::string::npos;) want.replace(at, 1, path);
    ::unlink((path + ".bin").c_str());
    if (r.before) kttest::writeFile(path + ".bin", bytesOf(r.before));
    kttest::writeFile(path, kttest::iconvFromUtf8("CP866", source));
    std::string out;
    std::vector<std::string> argv = {kttest::testBinDir() + "/ktlrun", "--ktcom-test"};
    argv.insert(argv.end(), r.options.begin(), r.options.end());
    argv.push_back(path);
    EXPECT_EQ(kttest::runProgram(argv, &out), r.status)
        << r.source;
    const size_t tail = out.rfind("KTCOM: lock ");
    ASSERT_NE(tail, std::string::npos) << r.source << "\n" << out;
    EXPECT_TRUE(balanced(out.substr(tail))) << r.source << "\n" << out.substr(tail);
    if (r.shown) {
      const size_t eol = out.find('\n', tail);
      EXPECT_EQ(out.substr(eol == std::string::npos ? out.size() : eol + 1), r.shown) << r.source;
    }
    EXPECT_EQ(out.substr(0, tail), want) << r.source;
    if (r.after) {
      EXPECT_EQ(hexOf(kttest::readFile(path + ".bin")), r.after) << r.source;
    }
  }
}

}  // namespace
