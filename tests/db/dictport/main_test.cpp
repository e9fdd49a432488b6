// The program as a user runs it: console messages, exit codes, protocol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

// Runs the built program with its path put in front of the arguments; returns the exit code and
// leaves the output in out.
int dictport(std::vector<std::string> args, std::string* out) {
  args.insert(args.begin(), kttest::binDir() + "/dictport");
  return kttest::runProgram(args, out);
}

TEST(DictportProgram, MessagesAndExitCodes) {
  kttest::TempDir dir;
  // The message is only a part of the output, so texts with a path in them are cut before or after
  // it. An empty -cs: counts as no connection string, and the last case fails because the protocol
  // belongs in the output's directory, which does not exist.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "        По-умолчанию используется utf8\n\n"},
      {{"-cp:utf16le"}, "        По-умолчанию используется utf16le\n\n"},
      {{"-cs:", "f", "t"}, "Не указана строка соединения!\n"},
      {{"/x", "-cs:a", "f"}, "При экспорте в файл должно быть указано имя таблицы!\n"},
      {{"-d", "-cs:a", dir.file("none")}, " не существует!\n"},
      {{"-cs:a", dir.file("no/dir/out.xml"), "t"}, "Ошибка открытия файла протокола path: "},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(dictport(c.args, &out), 2) << out;
    // Searching backwards from position 0 makes this a prefix test: the banner has to come first.
    EXPECT_EQ(out.rfind("FMT <-> XML конвертер.\n", 0), 0u) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

TEST(DictportProgram, ProtocolBesideTheOutput) {
  kttest::TempDir dir;
  std::string out;
  // Nothing here creates a dictionary in fmt.db, so the export has to fail, but only after the
  // protocol is open.
  EXPECT_EQ(dictport({"-d", "-cs:Driver=SQLite3;Database=" + dir.file("fmt.db"), dir.path()}, &out),
            2);
  EXPECT_NE(out.find("Файл протокола " + dir.file("protocol.out")), std::string::npos) << out;
  std::string log = kttest::readFile(dir.file("protocol.out"));
  // The marker is plain ASCII and can be sought in the CP866 bytes directly; the Russian text
  // below has to be converted first.
  EXPECT_NE(log.find("*** ERROR "), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");

  // Importing a directory without XML files reads nothing and fails.
  EXPECT_EQ(dictport({"-id", "-cs:x", dir.path()}, &out), 2);
  // The second run used the same protocol.out and replaced it, so this text comes from the import.
  log = kttest::readFile(dir.file("protocol.out"));
  EXPECT_NE(log.find(kttest::iconvFromUtf8("CP866", "Из XML не загружено ни одной таблицы.")),
            std::string::npos);
}

}  // namespace
