// The protocol file: its place beside the XML output and its lines.
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "kttest.h"
#include "protocollog.h"

namespace {

TEST(Protocol, PathBesideTheXmlOutput) {
  // In file mode the last part of the path gives way to the protocol's name; in directory mode the
  // name is appended with a single slash, whether or not the path ends in one. Backslashes come
  // out as slashes.
  struct Case {
    const char* xmlPath;
    bool directoryMode;
    const char* expected;
  } cases[] = {
      {"out.xml", false, "protocol.out"},         {"/exp/out.xml", false, "/exp/protocol.out"},
      {"/exp", true, "/exp/protocol.out"},        {"/exp/", true, "/exp/protocol.out"},
      {"exp\\sub", true, "exp/sub/protocol.out"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(protocolPathFor(c.xmlPath, "protocol.out", c.directoryMode), c.expected) << c.xmlPath;
}

TEST(Protocol, LinesAreStampedOemCrLfAndReplacedByTheNextRun) {
  kttest::TempDir dir;
  std::string path = dir.file("protocol.out");
  // The log is shared by the whole process, so it is closed first in case it was left open;
  // closing it when it is already closed does no harm.
  ProtocolLog::close();
  EXPECT_THROW(ProtocolLog::writeLine("x"), std::runtime_error);
  ProtocolLog::open(path);
  ProtocolLog::writeLine("first");
  ProtocolLog::close();
  // Opening the same path again must drop the line written before it.
  ProtocolLog::open(path);
  ProtocolLog::tableStarted("account");
  // The driver's error text is handed over already in CP866.
  ProtocolLog::tableFailed("account", kttest::iconvFromUtf8("CP866", "нет"));
  ProtocolLog::printf("%d-%s", 7, "x");
  // LF, CR LF and a lone CR each end a line, and empty lines vanish, so this call gives five
  // stamped lines, the last four indented by four more spaces.
  ProtocolLog::writeLine("driver said\nfirst\r\nsecond\rthird\n\nlast\n");
  // Closed before iconv, a separate process, reads the file.
  ProtocolLog::close();

  std::string utf8;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/iconv", "-f", "CP866", "-t", "UTF-8", path}, &utf8), 0);
  std::regex expected(
      "\\d\\d:\\d\\d:\\d\\d \\d\\d-\\d\\d-\\d{4} Экспорт таблицы: account\\.\\.\\.\r\n"
      "\\d\\d:\\d\\d:\\d\\d \\d\\d-\\d\\d-\\d{4} \\*\\*\\* ERROR Экспорт таблицы: account "
      "завершен с ошибкой: нет\r\n"
      "\\d\\d:\\d\\d:\\d\\d \\d\\d-\\d\\d-\\d{4} 7-x\r\n"
      "\\d\\d:\\d\\d:\\d\\d \\d\\d-\\d\\d-\\d{4} driver said\r\n"
      "\\d\\d:\\d\\d:\\d\\d \\d\\d-\\d\\d-\\d{4}     first\r\n"
      "\\d\\d:\\d\\d:\\d\\d \\d\\d-\\d\\d-\\d{4}     second\r\n"
      "\\d\\d:\\d\\d:\\d\\d \\d\\d-\\d\\d-\\d{4}     third\r\n"
      "\\d\\d:\\d\\d:\\d\\d \\d\\d-\\d\\d-\\d{4}     last\r\n");
  // The whole file has to match, so a line left over from the first run would fail here.
  EXPECT_TRUE(std::regex_match(utf8, expected)) << utf8;
  EXPECT_THROW(ProtocolLog::open(dir.file("no/such/dir/protocol.out")), std::runtime_error);
}

}  // namespace
