// Whole runs of UpdateRegistry from libparmsync.so on SQLite files, where
// every Oracle statement fails: the checks before the run, the reports of
// its end, the client script through the built-in runner and through a
// fake sqlplus, and a second call during a run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "parmfixture.h"
#include "runfixture.h"

using parmtest::ansi;
using parmtest::FakeSqlPlus;
using parmtest::listing;
using parmtest::RegistryArgs;
using parmtest::RunFolders;

namespace {

const char kFailed[] = "Обновление реестра завершено с ошибкой";

// The files under the folders whose bytes hold needle.
std::vector<std::string> filesHolding(const std::vector<std::string>& folders,
                                      const std::string& needle) {
  // The search goes by raw bytes through regular files. A FIFO is passed over, since reading one
  // could wait for a writer.
  std::vector<std::string> found;
  for (const std::string& folder : folders)
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (entry.is_regular_file() &&
          kttest::readFile(entry.path().string()).find(needle) != std::string::npos)
        found.push_back(entry.path().string());
  return found;
}

class ParmRun : public parmtest::RunTest {};

TEST_F(ParmRun, AFailedBatchRunEndsItsProtocolWithTheFailure) {
  RunFolders f;
  f.settings("BATCHMODE=ON\n");
  const auto r = f.run(f.args(conn()));
  // A failed run returns 0 as well, so the result tells a caller nothing about it. The last line
  // of the protocol carries the failure.
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.out, "");
  const std::string protocol = f.protocol();
  EXPECT_TRUE(protocol.starts_with(ansi("Параметры работы:\n"))) << protocol;
  EXPECT_NE(protocol.find("\nORA-20000: [SQLite]near \"SESSION\": syntax error (1)\n"),
            std::string::npos)
      << protocol;
  // The script folder is empty, so the built-in runner writes this line for the missing
  // parmsync.sql. The failed ALTER SESSION above did not stop it from trying.
  EXPECT_NE(protocol.find("\nSP2-0310: unable to open file \"parmsync.sql\"\n"), std::string::npos);
  EXPECT_TRUE(protocol.ends_with(ansi(std::string("\n\n") + kFailed))) << protocol;
  EXPECT_EQ(protocol.find(ansi(parmtest::kPreparedLine)), std::string::npos);
  EXPECT_EQ(listing(f.temp().path()), "");
  EXPECT_EQ(listing(f.scripts().path()), "");
}

TEST_F(ParmRun, AnInteractiveFailureIsShownAndNotWrittenAndTheRunReturns) {
  RunFolders f;
  // No settings file is written, so BATCHMODE is off and the failure goes to the error output
  // instead of the protocol.
  const auto r = f.run(f.args(conn()));
  EXPECT_EQ(r.result, 0);
  EXPECT_NE(r.err.find(std::string("Error: ") + kFailed + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(f.protocol().find(ansi(kFailed)), std::string::npos);
}

TEST_F(ParmRun, ArgumentsThatCannotBeUsedEndTheRunBeforeItConnectsOrWrites) {
  const std::string folder260(260, 'f');
  // The target, password and connect string are one byte past their limits of 128, 259 and 262,
  // which TheLongestAndOddestArgumentsThatFitStillRun shows to be accepted.
  const struct {
    const char* what;
    // A pointer to member picks the one argument a case replaces. The others stay usable, so the
    // refusal can come from nothing else.
    std::string RegistryArgs::*arg;
    std::string value;
    const char* name;
  } cases[] = {
      {"a target with SQL in it", &RegistryArgs::target, "x;drop table y", "целевая схема"},
      {"a target that begins with a digit", &RegistryArgs::target, "1TGT", "целевая схема"},
      {"a target of 129 bytes", &RegistryArgs::target, std::string(129, 'T'), "целевая схема"},
      {"a distribution schema with a quote", &RegistryArgs::dist, "DI\"ST", "схема дистрибутива"},
      {"a distribution schema in Cyrillic", &RegistryArgs::dist, "СХЕМА", "схема дистрибутива"},
      {"an empty user", &RegistryArgs::user, "", "пользователь"},
      {"a user with a blank", &RegistryArgs::user, "u v", "пользователь"},
      {"a password with a quote", &RegistryArgs::password, "se\"cret", "пароль"},
      {"a password with a line break", &RegistryArgs::password, "se\ncret", "пароль"},
      {"a password with a carriage return", &RegistryArgs::password, "se\rcret", "пароль"},
      {"a password of 260 bytes", &RegistryArgs::password, std::string(260, 's'), "пароль"},
      {"a connect string of 263 bytes", &RegistryArgs::connect, std::string(263, 'c'),
       "строка соединения"},
      {"a script folder of 260 bytes", &RegistryArgs::scriptFolder, folder260, "каталог скриптов"},
      {"a work folder of 260 bytes", &RegistryArgs::workFolder, folder260, "рабочий каталог"},
  };
  for (const auto& c : cases) {
    RunFolders f;
    RegistryArgs args = f.args(conn());
    args.*c.arg = c.value;
    const auto r = f.run(args);
    EXPECT_EQ(r.result, 0) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    // The message names the argument and leaves its value out, so a refused password is not
    // printed.
    EXPECT_EQ(r.err, std::string("Ошибка соединения с БД: Недопустимый параметр: ") + c.name + "\n")
        << c.what;
    EXPECT_EQ(listing(f.work().path()), "") << c.what;
    // SQLite would create this file once a connection was used, so its absence shows that the
    // arguments are checked before connecting.
    EXPECT_FALSE(std::filesystem::exists(db_.file("r.db"))) << c.what;
  }
}

TEST_F(ParmRun, InBatchModeARefusedArgumentPrintsTheConnectionFailure) {
  RunFolders f;
  f.settings("BATCHMODE=ON\n");
  RegistryArgs args = f.args(conn());
  args.target = "x;drop table y";
  const auto r = f.run(args);
  EXPECT_EQ(r.result, 0);
  // Batch mode gives the general failure on standard output, without the argument's name. The
  // settings are thus read before the argument is refused.
  EXPECT_EQ(r.out, "Ошибка соединения с БД\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(listing(f.work().path()), "parmsync.ini\n");
}

TEST_F(ParmRun, TheLongestAndOddestArgumentsThatFitStillRun) {
  RunFolders f;
  f.settings("BATCHMODE=ON\n");
  RegistryArgs args = f.args(conn());
  // 1 + 127 = 128 bytes, the longest target that passes; the run sends it in upper case.
  args.target = "t" + std::string(127, 'x');
  args.user = "u_$#9";
  args.dist = "D1";
  args.password = std::string(259, 's');
  args.connect += ";Pad=";
  // Fills the string up to 262 bytes: if it has 100 so far, 162 are added. It must not be longer
  // than 262 by now, or the unsigned subtraction wraps.
  args.connect += std::string(262 - args.connect.size(), 'p');
  const auto r = f.run(args);
  EXPECT_EQ(r.out, "");
  const std::string protocol = f.protocol();
  EXPECT_NE(protocol.find("ALTER SESSION SET CURRENT_SCHEMA = T" + std::string(127, 'X') + "\n"),
            std::string::npos)
      << protocol;
}

TEST_F(ParmRun, AWorkFolderThatTakesNoProtocolIsReported) {
  const struct {
    const char* settings;
    std::string out, err;
  } cases[] = {
      {"BATCHMODE=ON\n", "Ошибка создания файла протокола\n", ""},
      {"", "", "Error: Ошибка создания файла протокола\n"},
  };
  for (const bool fifo : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(fifo ? "a FIFO, " : "a folder, ") + c.settings);
      RunFolders f;
      f.settings(c.settings);
      const std::string log = f.work().file("parmsync.log");
      // The protocol's name is taken before the run. A folder cannot be opened for writing, but a
      // FIFO with a reader can, so there the refusal has to come from the run itself.
      ASSERT_EQ(fifo ? ::mkfifo(log.c_str(), 0600) : ::mkdir(log.c_str(), 0700), 0);
      // A reader of the FIFO's own, so that a writer's open does not wait.
      const int reader = fifo ? ::open(log.c_str(), O_RDONLY | O_NONBLOCK) : -1;
      const auto r = f.run(f.args(conn()));
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err);
      struct stat st {};
      // lstat looks at the entry itself, so this shows that the run neither removed nor replaced
      // it.
      EXPECT_EQ(::lstat(log.c_str(), &st), 0);
      EXPECT_EQ(S_ISFIFO(st.st_mode), fifo);
      if (reader >= 0) {
        char byte;
        // Zero means no data and no writer left. A stray byte would give 1, and a writer still
        // holding the FIFO would give -1.
        EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing was written into it
        ::close(reader);
      }
    }
  }
}

TEST_F(ParmRun, ASecondRunStartsFromItsOwnSettings) {
  RunFolders f;
  f.settings("BATCHMODE=ON\nADD=ON\n");
  f.run(f.args(conn()));
  const std::string add = ansi("  ADD          = [%c] (добавлять новые параметры)\n");
  // The mark goes into a copy of the pattern, so the pattern serves again for the second run.
  // There ADD must be blank: a setting is not carried over from one call to the next.
  EXPECT_NE(f.protocol().find(std::string(add).replace(add.find("%c"), 2, "X")), std::string::npos);
  f.settings("BATCHMODE=ON\n");
  f.run(f.args(conn()));
  EXPECT_NE(f.protocol().find(std::string(add).replace(add.find("%c"), 2, " ")), std::string::npos);
}

TEST_F(ParmRun, TheClientGetsTheCredentialsThroughItsInputAlone) {
  RunFolders f;
  FakeSqlPlus sqlplus("spool");
  f.settings("BATCHMODE=ON\n");
  const std::string password = "Pw-secret.1";
  sqlplus.search(f.work().path() + ":" + f.scripts().path() + ":" + f.temp().path());
  RegistryArgs args = f.args(conn());
  args.password = password;
  f.run(args);
  // Other processes can see a command line, so the credentials go through standard input instead.
  EXPECT_EQ(sqlplus.recorded("argv"), "-S /nolog");
  const std::string dir = f.temp().path() + "/parmsync-[A-Za-z0-9]{6}";
  // DEFINE is off while CONNECT is read, so an & in a password is not taken for a variable. It is
  // turned on again for the script, which may use &_DstSchema.
  EXPECT_TRUE(std::regex_match(
      sqlplus.recorded("stdin"),
      std::regex(
          "SET DEFINE OFF\nCONNECT u/\"Pw-secret\\.1\"@Driver=SQLite3;Database=[^\n]*/r\\.db\n"
          "SET DEFINE ON\n@" +
          dir + "/tmp\\.sql\n")))
      << sqlplus.recorded("stdin");
  // The generated script calls @parmsync.sql without a path, so the client has to start in the
  // script folder to find it.
  EXPECT_EQ(sqlplus.recorded("cwd"), f.scripts().path());
  EXPECT_EQ(sqlplus.recorded("session"), "leader");
  EXPECT_EQ(sqlplus.recorded("stdout"), "/dev/null");
  EXPECT_TRUE(std::regex_match(sqlplus.recorded("script"),
                               std::regex("SPOOL " + dir +
                                          "/tmp\\.log\n"
                                          "SET HEADING OFF\n"
                                          "ALTER SESSION SET CURRENT_SCHEMA = DIST;\n"
                                          "DEFINE _DstSchema = 'DIST'\n"
                                          "SET LINESIZE 256\n"
                                          "SET NEWPAGE NONE\n"
                                          "SET TRIMSPOOL ON;\n"
                                          "@parmsync\\.sql\n"
                                          "exit;\n")))
      << sqlplus.recorded("script");
  EXPECT_EQ(sqlplus.recorded("found"), "");
  EXPECT_EQ(filesHolding({f.work().path(), f.scripts().path(), f.temp().path()}, password),
            std::vector<std::string>{});
  EXPECT_EQ(listing(f.temp().path()), "");
}

TEST_F(ParmRun, TheClientsEndDecidesWhetherThePreparationGoesOn) {
  // Blank lines of the spool are dropped, so "first\n\nsecond\n" is written as two lines. An ORA-
  // or SP2- line, a missing spool or a signal ends the run before the preparation.
  const struct {
    const char* what;
    const char* mode;
    std::string spool;
    std::string line;  // in the protocol
    bool prepared;
  } cases[] = {
      {"a clean spool", "spool", "first\n\nsecond\n", "first\nsecond\n", true},
      {"an SP2- line", "spool", "x\nSP2-0042: unknown command \"FOO\"\n",
       "\nSP2-0042: unknown command \"FOO\"\n", false},
      {"an ORA- line", "spool", "ORA-00942: table or view does not exist\n",
       "\nORA-00942: table or view does not exist\n", false},
      {"no spool", "none", "", "\nКлиент Oracle не создал файл вывода скрипта\n", false},
      {"a client killed by a signal", "signal", "", "\nКлиент Oracle прерван сигналом 9\n", false},
  };
  for (const auto& c : cases) {
    RunFolders f;
    f.settings("BATCHMODE=ON\n");
    FakeSqlPlus sqlplus(c.mode, c.spool);
    const auto r = f.run(f.args(conn()));
    EXPECT_EQ(r.result, 0);
    const std::string protocol = f.protocol();
    EXPECT_NE(protocol.find(ansi(c.line)), std::string::npos) << c.what << "\n" << protocol;
    EXPECT_EQ(protocol.find(ansi(parmtest::kPreparedLine)) != std::string::npos, c.prepared)
        << c.what;
    // Even the clean spool ends in failure, because SQLite rejects the Oracle statements that
    // follow.
    EXPECT_TRUE(protocol.ends_with(ansi(kFailed))) << c.what;
    EXPECT_EQ(listing(f.temp().path()), "") << c.what;
  }
}

TEST_F(ParmRun, ACallDuringARunIsRefusedAndLeavesTheRunAlone) {
  RunFolders first, second;
  first.settings("BATCHMODE=ON\n");
  second.settings("BATCHMODE=ON\n");
  FakeSqlPlus sqlplus("block");
  // Both ends of each gate stay open here, so no open waits; the reads
  // wait for the client, or for the first run's end should it never start.
  const int ready = ::open((sqlplus.gate() + ".in").c_str(), O_RDWR);
  const int go = ::open((sqlplus.gate() + ".out").c_str(), O_RDWR);
  // The thread reads a by reference, so it has to live until the join.
  const RegistryArgs a = first.args(conn());
  std::thread running([&] {
    parmtest::updateRegistryEntry()(a.user.c_str(), a.password.c_str(), a.connect.c_str(),
                                    a.target.c_str(), a.scriptFolder.c_str(), a.workFolder.c_str(),
                                    a.dist.c_str());
    // Written once the first run has ended. Should the client never start, this byte frees the
    // read below, and the 'e' in place of 'r' fails the test where it would otherwise hang.
    EXPECT_EQ(::write(ready, "e", 1), 1);
  });
  char byte = 0;
  // The second call has to wait for this byte. Before it, the first run might not have begun, and
  // nothing would be refused.
  EXPECT_EQ(::read(ready, &byte, 1), 1);
  const auto r = second.run(second.args(conn()));
  // This has to come before the join, since the first run waits for its client and the client for
  // this byte.
  EXPECT_EQ(::write(go, "g", 1), 1);
  running.join();
  ::close(ready);
  ::close(go);
  EXPECT_EQ(byte, 'r');
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.out, "Ошибка соединения с БД\n");
  EXPECT_EQ(listing(second.work().path()), "parmsync.ini\n");
  const std::string protocol = first.protocol();
  EXPECT_TRUE(protocol.starts_with(ansi("Параметры работы:\n"))) << protocol;
  // The first run gets past its client's end and reports the missing spool, so the refused call
  // did not cut it short.
  EXPECT_NE(protocol.find(ansi("Клиент Oracle не создал файл вывода скрипта")), std::string::npos);
}

}  // namespace
