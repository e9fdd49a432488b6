// The exported file's bytes made in one pass against the bytes the text
// file writes for the same text, character by character, in every encoding.
#include "exportbytes.h"

#include <gtest/gtest.h>

#include <string>

#include "kttest.h"
#include "textfile/unifileapi.h"

namespace {

// What the text file writes for the text with printf "%s", opened as the
// export opened its files before.
std::string textFileBytes(const kttest::TempDir& dir, const std::string& text, int option) {
  std::string file = dir.file("t" + std::to_string(option) + ".xml");
  TUniFile* f = uniFileOpen(file.c_str(), ufWrite, TextEncoding(option), 4, true);
  EXPECT_NE(f, nullptr);
  uniFilePrintf(f, "%s", text.c_str());
  EXPECT_TRUE(uniFileClose(f));
  return kttest::readFile(file);
}

std::string everyByte() {
  std::string text;
  for (int c = 1; c < 256; ++c) text += char(c);
  return text;
}

TEST(ExportBytes, MatchTheTextFileInEveryEncoding) {
  kttest::TempDir dir;
  const std::string texts[] = {
      "",
      "<a/>\n",
      everyByte(),
      // Line ends of every kind, pairs folded, runs kept, some at the end.
      "a\nb\r\nc\rd\n\re\n\nf\r\rg\r\n\r\nh\n\r\ri\r\n\n",
      // \x8f\xe0\xae\xa2\xa5\xe0\xaa\xa0 is "Проверка" in CP866.
      "<T T_COMMENT=\"\x8f\xe0\xae\xa2\xa5\xe0\xaa\xa0 \xfc\xff\"/>\n",
      std::string("before\nNUL\0after\n", 18),
  };
  // One encoder serves every text of its option, as it serves every file
  // of a run.
  for (int option = 0; option <= 6; ++option) {
    const CExportEncoder encoder(option);
    std::string bytes;
    for (const std::string& text : texts) {
      EXPECT_TRUE(encoder.encode(text, bytes));
      EXPECT_EQ(bytes, textFileBytes(dir, text, option)) << "option " << option << ": " << text;
    }
  }
}

}  // namespace
