// The set-synchronisation tests' local side: files of 10 June 2021,
// 12:00:00 in the folder "srv" and the settings file "sync.ini" naming them
// (then the extra lines) under the terminal folder "c:/kt".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

inline void writeSyncSettings(const kttest::TempDir& dir, const std::vector<std::string>& names,
                              const std::string& extra = "") {
  std::string settings = "LOCALPATH=" + dir.file("srv") + "\nREMOTEPATH=c:/kt\n";
  for (const std::string& name : names) {
    kttest::writeFile(dir.file("srv/" + name), "data of " + name);
    ASSERT_EQ(kttest::runProgram(
                  {"/usr/bin/touch", "-d", "2021-06-10 12:00:00", dir.file("srv/" + name)}),
              0);
    settings += name + "\n";
  }
  kttest::writeFile(dir.file("sync.ini"), settings + extra);
}
