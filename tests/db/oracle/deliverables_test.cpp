// The shim and the stand-in client library stay test-only: no deliverable
// is named after them, links them (ldd), exports a driver entry point the
// way the shim does (nm), or carries the shim's own texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kttest.h"

namespace fs = std::filesystem;

namespace {

bool contains(const std::string& text, const char* needle) {
  return text.find(needle) != std::string::npos;
}

TEST(Deliverables, NoneContainsTheShimOrTheStandInClient) {
  int checked = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(kttest::binDir())) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(contains(name, "orashim") || contains(name, "clntsh")) << name;
    const std::string bytes = kttest::readFile(path);
    EXPECT_FALSE(contains(bytes, "orashim") || contains(bytes, "ORASHIM")) << name;
    if (bytes.compare(0, 4,
                      "\x7f"
                      "ELF") != 0)
      continue;

    std::string linked;
    ASSERT_EQ(kttest::runProgram({"/usr/bin/ldd", path}, &linked), 0) << name << ": " << linked;
    EXPECT_FALSE(contains(linked, "orashim")) << name << ": " << linked;
    EXPECT_FALSE(contains(linked, "clntsh")) << name << ": " << linked;

    std::string exported;
    ASSERT_EQ(kttest::runProgram({"/usr/bin/nm", "-D", "--defined-only", path}, &exported), 0)
        << name << ": " << exported;
    EXPECT_FALSE(contains(exported, " SQLExecDirect")) << name;
    EXPECT_FALSE(contains(exported, " OCINlsEnvironmentVariableGet")) << name;
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no program or library found in " << kttest::binDir();
}

}  // namespace
