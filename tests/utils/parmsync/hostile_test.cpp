// Whole runs of UpdateRegistry under hostile input: argument texts and
// temporary folders that would add lines to what the Oracle client reads
// (the fake sqlplus runs HOST lines as the client would), and settings and
// protocol files that are FIFOs or links.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "parmfixture.h"
#include "runfixture.h"

using parmtest::ansi;
using parmtest::FakeSqlPlus;
using parmtest::listing;
using parmtest::RegistryArgs;
using parmtest::RunFolders;

namespace {

// This stays in UTF-8 because standard error is compared with it directly, while texts of the
// protocol are converted by ansi first.
const char kRefused[] = "Ошибка соединения с БД: Недопустимый параметр: ";
// What a line of its own in the client's input would run, in its folder.
const char kPayload[] = "HOST touch PWNED";

// In the replacement format $& stands for the whole match, so each special character gets a
// backslash before it: "a.b" becomes "a\.b". Unescaped, a dot or bracket in a connect string would
// act as a pattern.
std::string escaped(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// The client's whole input for a run whose script folder lies under base.
std::regex clientInput(const std::string& password, const std::string& connect,
                       const std::string& base) {
  // Substitution is off around CONNECT, so an ampersand there stays literal, and is on again
  // before the script starts. Group 1 captures the script folder, which a test can then look for
  // on disk.
  return std::regex("SET DEFINE OFF\nCONNECT u/\"" + escaped(password) + "\"@" + escaped(connect) +
                    "\nSET DEFINE ON\n@(" + escaped(base) +
                    "/parmsync-[A-Za-z0-9]{6})/tmp\\.sql\n");
}

class ParmHostile : public parmtest::RunTest {};

TEST_F(ParmHostile, NoControlCharacterOfAnArgumentReachesTheClient) {
  // The list holds 33 breaks: the CR LF pair, the bytes 1 to 31 and 127. The loop starts at 1, so
  // the zero byte is left out.
  std::vector<std::string> breaks = {"\r\n"};
  for (int c = 1; c < 0x20; ++c) breaks.push_back(std::string(1, static_cast<char>(c)));
  breaks.push_back("\x7f");
  const struct {
    std::string RegistryArgs::*arg;
    const char* name;
  } texts[] = {
      {&RegistryArgs::user, "пользователь"},
      {&RegistryArgs::password, "пароль"},
      {&RegistryArgs::connect, "строка соединения"},
      {&RegistryArgs::dist, "схема дистрибутива"},
  };
  for (const auto& text : texts) {
    for (const std::string& line : breaks) {
      // The trace shows the last byte of the break, so CR LF appears as 10, just like a lone LF.
      SCOPED_TRACE(std::string(text.name) + " with byte " +
                   std::to_string(static_cast<unsigned char>(line.back())));
      RunFolders f;
      FakeSqlPlus sqlplus("spool");
      RegistryArgs args = f.args(conn());
      // In the connect string the break goes into a keyword of its own, so the value before it
      // stays intact.
      args.*text.arg += (text.arg == &RegistryArgs::connect ? ";X=" : "") + line + kPayload;
      const auto r = f.run(args);
      // A refused run still returns 0; the refusal shows in the error text and in what was left
      // undone.
      EXPECT_EQ(r.result, 0);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, kRefused + std::string(text.name) + "\n");
      EXPECT_EQ(sqlplus.recorded("stdin"), "<none>");
      EXPECT_FALSE(std::filesystem::exists(f.scripts().file("PWNED")));
      // An empty work folder means that the refusal came before a protocol was created, and the
      // next check asks the same of the database file.
      EXPECT_EQ(listing(f.work().path()), "");
      EXPECT_FALSE(std::filesystem::exists(db_.file("r.db")));
    }
  }
}

TEST_F(ParmHostile, WithTheClientTheConnectStringIsOneWordOfItsCommand) {
  const struct {
    const char* what;
    bool client;
    std::string tail;
    bool runs;
  } cases[] = {
      {"a blank, after which the client reads more words", true, ";X=a AS SYSDBA", false},
      {"a double quote", true, ";X=\"q\"", false},
      {"a blank without the client", false, ";X=a b", true},
      {"a double quote without the client", false, ";X=\"q\"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunFolders f;
    f.settings("BATCHMODE=ON\n");
    std::unique_ptr<FakeSqlPlus> sqlplus;
    if (c.client) sqlplus = std::make_unique<FakeSqlPlus>("spool");
    RegistryArgs args = f.args(conn() + c.tail);
    const auto r = f.run(args);
    // The same tails that are refused with the client pass without it, so the rule depends on the
    // client's presence and not on the connect string alone.
    EXPECT_EQ(r.out, c.runs ? "" : "Ошибка соединения с БД\n");
    EXPECT_EQ(f.hasProtocol(), c.runs);
    // Both cases with a client are refused ones, so no input may have been recorded for it.
    if (sqlplus) {
      EXPECT_EQ(sqlplus->recorded("stdin"), "<none>");
    }
  }
}

TEST_F(ParmHostile, AnAmpersandIsNoSubstitutionForTheClient) {
  RunFolders f;
  f.settings("BATCHMODE=ON\n");
  FakeSqlPlus sqlplus("spool");
  RegistryArgs args = f.args(conn() + ";X=a&b");
  args.password = "p&1";
  f.run(args);
  // Both ampersands must arrive unchanged, in the password and in the connect string. Matching the
  // whole input also rules out extra lines.
  EXPECT_TRUE(std::regex_match(sqlplus.recorded("stdin"),
                               clientInput("p&1", args.connect, f.temp().path())))
      << sqlplus.recorded("stdin");
  EXPECT_NE(f.protocol().find(ansi(parmtest::kPreparedLine)), std::string::npos);
}

TEST_F(ParmHostile, TheScriptFolderIsMadeUnderACheckedBaseOrUnderTmp) {
  // In the names with a line break, the closing " #" would make a shell take the rest of the path
  // as a comment, so the payload would run as a clean command.
  const struct {
    const char* what;
    bool underTemp;  // name is a folder to make under the run's temporary folder
    std::string name;
    bool base;  // the script folder lies under TMP, else under /tmp
  } cases[] = {
      {"the temporary folder", true, "", true},
      {"a line break", true, std::string("/x\n") + kPayload + " #", false},
      {"CR LF", true, std::string("/x\r\n") + kPayload + " #", false},
      {"a CR", true, std::string("/x\r") + kPayload + " #", false},
      {"a tab", true, "/x\ty", false},
      {"a blank", true, "/x y", false},
      {"an ampersand", true, "/x&y", false},
      {"a double quote", true, "/x\"y", false},
      {"a missing folder", false, "/nonexistent-parmsync-base", false},
      {"a plain file", false, "/etc/passwd", false},
      {"a relative folder", false, ".", false},
      {"empty", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunFolders f;
    f.settings("BATCHMODE=ON\n");
    FakeSqlPlus sqlplus("spool");
    const std::string tmp = c.underTemp ? f.temp().path() + c.name : c.name;
    // The folder really exists, so a fallback to /tmp is due to the characters in its name and not
    // to its absence. The empty name is the temporary folder itself, which needs no mkdir.
    if (c.underTemp && !c.name.empty()) {
      ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    }
    const RegistryArgs args = f.args(conn());
    f.run(args, tmp);
    const std::string input = sqlplus.recorded("stdin");
    std::smatch made;
    EXPECT_TRUE(
        std::regex_match(input, made, clientInput("p", args.connect, c.base ? tmp : "/tmp")))
        << input;
    // Without a match the result has no groups. With one, group 1 is the script folder, which must
    // be gone after the run.
    if (made.size() > 1) {
      EXPECT_FALSE(std::filesystem::exists(made[1].str()));
    }
    EXPECT_FALSE(std::filesystem::exists(f.scripts().file("PWNED")));
    EXPECT_NE(f.protocol().find(ansi(parmtest::kPreparedLine)), std::string::npos);
  }
}

TEST_F(ParmHostile, ASettingsFileThatIsAFifoIsNeitherWaitedOnNorRead) {
  RunFolders f;
  // A plain open of a FIFO for reading waits for a writer, so a feeder offers settings during the
  // run. The empty boxes below show that neither ADD nor BATCHMODE was taken from it.
  kttest::FifoFeeder fifo(f.work().file("parmsync.ini"), "BATCHMODE=ON\nADD=ON\n");
  const auto r = f.run(f.args(conn()));
  fifo.stop();
  EXPECT_EQ(r.out, "");
  const std::string protocol = f.protocol();
  EXPECT_NE(protocol.find(ansi("  ADD          = [ ]")), std::string::npos) << protocol;
  EXPECT_NE(protocol.find(ansi("  BATCHMODE    = [ ]")), std::string::npos) << protocol;
}

TEST_F(ParmHostile, AProtocolNameThatIsALinkIsReplacedAndWhatItNamesKeepsItsBytes) {
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "a symbolic link" : "a hard link");
    RunFolders f;
    f.settings("BATCHMODE=ON\n");
    const std::string other = db_.file(symbolic ? "other-s" : "other-h");
    kttest::writeFile(other, "kept\n");
    const std::string log = f.work().file("parmsync.log");
    ASSERT_EQ(symbolic ? ::symlink(other.c_str(), log.c_str()) : ::link(other.c_str(), log.c_str()),
              0);
    const auto r = f.run(f.args(conn()));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(kttest::readFile(other), "kept\n");
    struct stat st {};
    // lstat describes the name itself; stat would follow a symbolic link and report a regular file
    // although the link was still there.
    ASSERT_EQ(::lstat(log.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // A hard link is a regular file too, so the link count of 1 is what shows that the log is a
    // separate file.
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_TRUE(f.protocol().starts_with(ansi("Параметры работы:\n")));
    // The exact listing also shows that replacing the file leaves no temporary name behind.
    EXPECT_EQ(listing(f.work().path()), "parmsync.ini\nparmsync.log\n");
  }
}

}  // namespace
