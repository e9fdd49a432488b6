#include "demooper.h"

#include <cstdio>
#include <cstring>

#include "btrv/btrvfile.h"
#include "demoargs.h"
#include "demohelp.h"
#include "ui/con/conopen.h"
#include "ui/data/oper/operfiles.h"
#include "ui/data/oper/operlogin.h"
#include "ui/data/oper/operpass.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr BtrvOp kInsert = 2, kUpdate = 3, kGetEqual = 5;
constexpr int32_t kNotFound = 4, kNoFile = 12;

std::string dbtName(const char* stem) {
  char name[kToolsPathMax];
  if (toolsDbtName(name, sizeof name, stem) != 0) throw DemoUsage("the folder name is too long");
  return name;
}

// The operators file of these commands.
int32_t openOperators(int32_t mode) {
  const std::string name = dbtName("operator");
  const int32_t status = btrvOpen(&operFile, name.c_str(), mode, kOperRecLen, sizeof(int16_t), 0,
                                  nullptr, nullptr, nullptr, nullptr);
  if (status != 0) operFile = nullptr;
  return status;
}

void useFolder(const std::string& dir) {
  if (toolsSetFolder(ToolsFolder::current, dir.c_str()) != 0)
    throw DemoUsage("the folder name is too long");
}

int16_t operatorNumber(const std::string& word) {
  const long n = demoNumber(word);
  if (n < -32768 || n > 32767) throw DemoUsage("an operator number is 16-bit");
  return static_cast<int16_t>(n);
}

void makeOperator(const std::vector<std::string>& args) {
  const bool clear = args.size() == 5 && args[4] == "--clear";
  if (args.size() == 5 && !clear) throw DemoUsage("mkoper DIR NUM PASS [--clear]");
  const int16_t number = operatorNumber(args[2]);
  const std::string& password = args[3];
  if (password.size() > 8) throw DemoUsage("a password has at most 8 characters");
  DemoRecordAccess access;
  useFolder(args[1]);
  int32_t status = openOperators(0);
  if (status == kNoFile) {
    const OperKeySeg key[] = {{0, 2, 0, 1}};
    demoCheck(operCreateFile(dbtName("operator").c_str(), kOperRecLen, key, 1, 1));
    status = openOperators(0);
  }
  demoCheck(status);
  std::memset(operFile->key, 0, sizeof number);
  std::memcpy(operFile->key, &number, sizeof number);
  operFile->dataLen = kOperRecLen;
  status = btrvGet(operFile, kGetEqual);
  if (status != 0 && status != kNotFound) demoCheck(status);
  OperRec record{};
  record.number = number;
  std::strcpy(record.letters, "ABC");
  if (clear) std::strncpy(record.password, password.c_str(), sizeof record.password - 1);
  std::memcpy(operFile->data, &record, sizeof record);
  operFile->dataLen = kOperRecLen;
  demoCheck(btrvDoOp(operFile, status == 0 ? kUpdate : kInsert));
  operPassWipe(&record, sizeof record);
  demoCheck(btrvClose(&operFile));
  if (!clear && !password.empty()) demoCheck(operPassSet(number, password.c_str()));
}

int runLogin(const std::vector<std::string>& args) {
  const int16_t number = args.size() >= 3 ? operatorNumber(args[2]) : 0;
  DemoRecordAccess access;
  useFolder(args[1]);
  conOpen(-1);
  const int answer =
      operLoginDialog(number, args.size() >= 4 ? args[3].c_str() : nullptr, openOperators);
  conClose();
  return answer;
}

void changePassword(const std::vector<std::string>& args) {
  const int16_t number = operatorNumber(args[2]);
  DemoRecordAccess access;
  useFolder(args[1]);
  operNumber = number;
  OperPassRec stored;
  operPasswordGiven = operPassLookup(number, &stored) == 0;
  if (!operPasswordGiven && openOperators(-2) == 0) {
    std::memset(operFile->key, 0, sizeof number);
    std::memcpy(operFile->key, &number, sizeof number);
    operFile->dataLen = kOperRecLen;
    operPasswordGiven = btrvGet(operFile, kGetEqual) == 0 &&
                        static_cast<const OperRec*>(operFile->data)->password[0] != '\0';
    btrvClose(&operFile);
  }
  conOpen(-1);
  operChangePassword(openOperators);
  conClose();
}

}  // namespace

bool demoOperCommand(const std::vector<std::string>& args, int* status) {
  *status = 0;
  if ((args.size() == 4 || args.size() == 5) && args[0] == "mkoper") {
    makeOperator(args);
  } else if (args.size() >= 2 && args.size() <= 4 && args[0] == "login") {
    *status = runLogin(args);
  } else if (args.size() == 3 && args[0] == "passwd") {
    changePassword(args);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}
