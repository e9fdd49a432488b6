// The operator login and the password change as an operator meets them:
// condemo over real record files, keys from headless scripts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "operdemo.h"

namespace {

// Drives the login and the password change through condemo with key scripts, judging them by exit
// status, screen dump and the bytes left in the folder. SetUp makes three operators anew for each
// test: 5 with a hashed password, 6 with none and 7 with one left in clear. A login ends with 0
// when it succeeds, 27 when Esc leaves it and 97 when the script runs out first.
class OperLogin : public testing::Test, public OperDemo {
 protected:
  void SetUp() override {
    ASSERT_EQ(run({"mkoper", dir.path(), "5", "secret"}).status, 0);
    ASSERT_EQ(run({"mkoper", dir.path(), "6", ""}).status, 0);
    ASSERT_EQ(run({"mkoper", dir.path(), "7", "Qz7lgcy", "--clear"}).status, 0);
  }
  // preset holds the number and, after it, optionally the password, both passed on the command
  // line instead of typed.
  int login(const char* keys, std::vector<std::string> preset = {}) {
    std::vector<std::string> args = {"login", dir.path()};
    args.insert(args.end(), preset.begin(), preset.end());
    return run(args, keys).status;
  }
};

TEST_F(OperLogin, NumbersAndPasswordsByKeyScript) {
  // After a wrong password the first Esc closes the message and the password is asked again, so
  // typing the right one then succeeds without a new number. A second Esc there leaves the login.
  // With number and password both preset the script is empty, so a panel that waited for a key
  // would give 97 instead of 0.
  struct Case {
    const char* what;
    const char* keys;
    std::vector<std::string> preset;
    int answer;
  } cases[] = {
      {"right", "\"5\" Enter \"secret\" Enter", {}, 0},
      {"wrong, then Esc", "\"5\" Enter \"wrong\" Enter Esc Esc Esc", {}, 27},
      {"wrong, then right", "\"5\" Enter \"wrong\" Enter Esc \"secret\" Enter", {}, 0},
      {"a case differs", "\"5\" Enter \"Secret\" Enter Esc Esc", {}, 27},
      {"empty typed against a hash", "\"5\" Enter Enter Esc Esc", {}, 27},
      {"no such operator", "\"9\" Enter Esc Esc", {}, 27},
      {"no password at all", "\"6\" Enter", {}, 0},
      {"letters in the number are not taken", "\"x5\" Enter \"secret\" Enter", {}, 0},
      {"Esc in the number panel", "Esc", {}, 27},
      {"preset number and password", "", {"5", "secret"}, 0},
      {"preset with a wrong password", "Esc Esc", {"5", "wrong"}, 27},
      {"preset number, password typed", "\"secret\" Enter", {"5"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(login(c.keys, c.preset), c.answer);
  }
}

TEST_F(OperLogin, MessagesTellWhatWentWrong) {
  EXPECT_EQ(login("\"9\" Enter"), 97);  // the script ends at the message
  EXPECT_NE(dump().find("Нет оператора"), std::string::npos) << dump();
  EXPECT_EQ(login("\"5\" Enter \"wrong\" Enter"), 97);
  EXPECT_NE(dump().find("Неверный пароль"), std::string::npos) << dump();
  // The password is masked while typed.
  EXPECT_EQ(login("\"5\" Enter \"sec\""), 97);
  EXPECT_NE(dump().find("Введите пароль"), std::string::npos);
  EXPECT_NE(dump().find("***"), std::string::npos);
  // The whole screen is searched, so the typed letters may not show up outside the field either.
  EXPECT_EQ(dump().find("sec"), std::string::npos);
}

// A clear password an old program left in the record is taken once, then
// lives on as a hash only.
TEST_F(OperLogin, AClearPasswordMovesToAHash) {
  // The 1 proves that the search finds a clear password in the record files, which gives the later
  // 0 its meaning.
  EXPECT_EQ(filesHolding("Qz7lgcy"), 1);
  EXPECT_EQ(login("\"7\" Enter \"wrong\" Enter Esc Esc Esc"), 27);
  EXPECT_EQ(filesHolding("Qz7lgcy"), 1) << "a wrong password moves nothing";
  EXPECT_EQ(login("\"7\" Enter \"Qz7lgcy\" Enter"), 0);
  EXPECT_EQ(filesHolding("Qz7lgcy"), 0);
  EXPECT_EQ(login("\"7\" Enter \"Qz7lgcy\" Enter"), 0);
  EXPECT_EQ(login("\"7\" Enter Enter Esc Esc"), 27) << "the emptied field lets nobody in";
}

TEST_F(OperLogin, NoPasswordIsStoredInClear) {
  EXPECT_EQ(login("\"5\" Enter \"secret\" Enter"), 0);
  // The login's screen dump lies in the same folder, so it is searched along with the record
  // files.
  EXPECT_EQ(filesHolding("secret"), 0);
  struct stat st;
  ASSERT_EQ(stat(dir.file("operpass.dbt").c_str(), &st), 0);
  // The mask drops the file type bits; what remains must let the owner alone read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(OperLogin, TheChangeChecksTheOldPasswordAndStoresTheNewAsAHash) {
  struct Case {
    const char* what;
    const char* number;
    const char* keys;
    const char* works;  // the password that logs in afterwards
  } cases[] = {
      {"a wrong old password", "5", "\"bad\" Enter Esc", "secret"},
      {"Esc at the old one", "5", "Esc", "secret"},
      {"Esc at the new one", "5", "\"secret\" Enter Esc", "secret"},
      {"changed", "5", "\"secret\" Enter \"n3wpass\" Enter", "n3wpass"},
      {"no old one to ask", "6", "\"fresh\" Enter", "fresh"},
      {"from a clear password", "7", "\"Qz7lgcy\" Enter \"next\" Enter", "next"},
  };
  // The cases share one folder and run in order: the first three must leave operator 5's password
  // as it was for the fourth to change it. passwd ends with 0 even when nothing was changed, so
  // only the login that follows tells which password holds.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run({"passwd", dir.path(), c.number}, c.keys).status, 0);
    const std::string keys = std::string("\"") + c.number + "\" Enter \"" + c.works + "\" Enter";
    EXPECT_EQ(login(keys.c_str()), 0);
  }
  EXPECT_EQ(login("\"5\" Enter \"secret\" Enter Esc Esc Esc"), 27);
  // Covers old and new passwords alike, including the one operator 7 had in clear before the
  // change.
  for (const char* word : {"n3wpass", "fresh", "next", "Qz7lgcy", "secret"})
    EXPECT_EQ(filesHolding(word), 0) << word;
}

}  // namespace
