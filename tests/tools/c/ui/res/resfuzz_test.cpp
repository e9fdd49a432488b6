// Libraries with damaged bytes, chosen by a seeded generator, opened, read
// and changed: every answer is one of the library's codes, nothing is read
// or written outside what was allocated, and reading changes no byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "kttest.h"
#include "restest.h"

namespace {

using restest::OpenLib;

struct Sample {
  bool help;
  std::string bytes;
};

// Builds one library of each kind and returns their bytes as the starting points for the damage:
// records with short and long headers, a hole left by a deletion, and text groups with a null text
// and links.
std::vector<Sample> samples(const kttest::TempDir& dir) {
  std::string res = dir.file("res.lbr"), hlp = dir.file("hlp.lbr");
  {
    // The inner block closes the library before its file is read below: without write-through the
    // index reaches the file only at a flush or a close.
    OpenLib lib;
    EXPECT_EQ(resLibOpen(lib.get(), res.c_str(), kResOpenCreate), 0);
    restest::writeBytes(lib.get(), "ONE", 8, "first record");
    restest::writeBytes(lib.get(), "TWO", 9, std::string(40, 't'));
    // Declaring 70000 bytes for a one-byte record gives it the 10-byte header; the two records
    // before it get 8 bytes.
    restest::writeBytes(lib.get(), "THREE", 15, "3", 70000);
    resLibDelete(lib.get(), "TWO", 9);
  }
  {
    OpenLib lib;
    EXPECT_EQ(hlpLibOpen(lib.get(), hlp.c_str(), kResOpenCreate), 0);
    char a[] = "first text", b[] = "second";
    ResTextItem items[] = {{a, 1, 2}, {nullptr, 3, 4}, {b, 5, 6}};
    uint8_t links[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ResTextGroup group{items, 3, links, 2};
    hlpLibWriteTexts(lib.get(), 1, &group);
    hlpLibWriteTexts(lib.get(), 2, &group);
  }
  return {{false, kttest::readFile(res)}, {true, kttest::readFile(hlp)}};
}

int open(ResLib* lib, bool help, const std::string& path, uint32_t flags) {
  return help ? hlpLibOpen(lib, path.c_str(), flags) : resLibOpen(lib, path.c_str(), flags);
}

// Loads every record the index names.
void readAll(ResLib* lib, bool help) {
  ResLibIter iter{};
  resLibIterInit(&iter, lib);
  std::vector<ResKey> keys;
  while (const void* entry = resLibIterNext(&iter)) {
    ResKey key{};
    // The copy relies on the open having accepted only an entrySize that fits in a ResKey.
    std::memcpy(&key, entry, lib->header.entrySize);
    keys.push_back(key);
  }
  for (ResKey& key : keys) {
    int rc = 0;
    if (help) {
      ResTextGroup group{};
      rc = hlpLibLoadTexts(lib, key.hlp.topic, &group);
      resLibFreeTexts(&group);
    } else {
      // A damaged name may have lost its terminator, so the ninth byte is zeroed before the name
      // is used as a string.
      key.res.name[8] = '\0';
      restest::loadBytes(lib, key.res.name, key.res.kind, &rc);
    }
    EXPECT_TRUE(rc >= 0 && rc <= 21) << rc;
  }
}

TEST(ResFuzz, DamagedLibrariesAreReadSafelyAndLeftAlone) {
  kttest::TempDir dir;
  // The fixed seed repeats the same damage in each run, so a reported round can be reproduced.
  std::mt19937 random(20261217);
  std::string path = dir.file("fuzz.lbr");
  for (const Sample& sample : samples(dir)) {
    for (int round = 0; round < 400; ++round) {
      std::string bytes = sample.bytes;
      int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) {
        // Mostly the header, then anywhere.
        size_t at = random() % 3 ? random() % 25 : random() % bytes.size();
        bytes[at] = static_cast<char>(random());
      }
      // One round in eight also cuts the file short, possibly to nothing.
      if (random() % 8 == 0) bytes.resize(random() % bytes.size());
      kttest::writeFile(path, bytes);
      for (uint32_t flags : {uint32_t{0}, uint32_t{kResOpenLoad}}) {
        OpenLib lib;
        int rc = open(lib.get(), sample.help, path, flags);
        EXPECT_TRUE(rc >= 0 && rc <= 21) << rc;
        if (rc == 0) readAll(lib.get(), sample.help);
        EXPECT_EQ(resLibClose(lib.get()), 0);
        // Compared after the close, so that a write made while closing would show as well.
        ASSERT_EQ(kttest::readFile(path), bytes) << "round " << round;
      }
      // The writer may change the file as it likes, since the next round writes it anew. Its
      // results are not compared: damage decides whether a change succeeds.
      OpenLib writer;
      if (open(writer.get(), sample.help, path, kResOpenWrite) == 0) {
        readAll(writer.get(), sample.help);
        resLibDelete(writer.get(), "ONE", 8);
        restest::writeBytes(writer.get(), "ADDED", 8, "added", 10);
      }
    }
  }
}

}  // namespace
