/*
 * Maps a sub-command to its helper and hands back the helper's exit code. A name with a word count
 * that does not fit is answered with false, like an unknown one. Both paths that register start
 * the runtime and set the tools folder before netLockRegister, so registration runs with the
 * chosen folder in place. The number they print is the shared sessOwnNumber, read after
 * registration.
 */
#include "demosess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "btrv/btrvmaint.h"
#include "console/rtluser.h"
#include "demoargs.h"
#include "demohelp.h"
#include "files/fssysname.h"
#include "opermenufix.h"
#include "ui/app/ktrtl.h"
#include "ui/con/conopen.h"
#include "ui/data/sess/sessreg.h"
#include "ui/data/sess/sessstation.h"
#include "ui/tools/toolsdirs.h"

namespace {

// An existing folder is no error: the result of mkdir is not looked at, and a folder that could
// not be made shows as the status of creating the file.
int makeRegistry(const std::string& dir) {
  mkdir(dir.c_str(), 0700);
  DemoRecordAccess access;
  const int32_t status = opermenuFixRegistry(dir + "/registry.dbt");
  if (status != 0) std::printf("status %d\n", status);
  return status == 0 ? 0 : 1;
}

// Options and the number are parsed before the runtime starts, so a usage error is thrown with
// nothing registered yet.
int registerUser(const std::vector<std::string>& args) {
  bool cnum = false, exclusive = false, twice = false, wait = false, clean = false, leave = false;
  for (size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--cnum")
      cnum = true;
    else if (args[i] == "--excl")
      exclusive = true;
    else if (args[i] == "--twice")
      twice = true;
    else if (args[i] == "--wait")
      wait = true;
    else if (args[i] == "--clean")
      clean = true;
    else if (args[i] == "--leave")
      leave = true;
    else
      throw DemoUsage("reg: bad option " + args[i]);
  }
  const long seconds = demoNumber(args[2]);
  KTRTLInit();
  // Messages need a screen; a terminal is used only when asked for.
  if (std::getenv("KTCON")) conOpen(-1);
  toolsSetFolder(ToolsFolder::current, fsUtf8ToCp(args[1], cpKtOem).c_str());
  for (int round = twice ? 2 : 1; round > 0; --round) {
    netLockRegister("ON");
    std::printf("%d\n", cnum ? rtlUserNumber : sessOwnNumber);
  }
  if (clean) sessCleanDeadOwn();
  // A non-zero answer means that exclusive access was not obtained.
  if (exclusive) std::printf("%s\n", sessSetExclusive(true) ? "shared" : "exclusive");
  if (leave) {
    sessSetExclusive(false);
    std::printf("left\n");
  }
  // A parent reading through a pipe must see the number while this process is still registered,
  // hence the flush before the wait.
  std::fflush(stdout);
  if (wait) {
    while (std::getchar() != EOF) {
    }
  } else if (seconds > 0) {
    sleep(static_cast<unsigned>(seconds));
  }
  KTRTLDone();
  conClose();
  return 0;
}

int showRegistry(const std::string& dir) {
  KTRTLInit();
  conOpen(-1);
  toolsSetFolder(ToolsFolder::current, fsUtf8ToCp(dir, cpKtOem).c_str());
  netLockRegister("ON");
  sessShowOwnRegistry();
  conClose();
  KTRTLDone();
  // Printed after the console is closed, so the number does not land in the screen output.
  std::printf("%d\n", sessOwnNumber);
  return 0;
}

int showStation() {
  StationInfo full{};
  StationInfoShort brief{};
  sessGetStationInfo(&full);
  sessGetStationInfoShort(&brief);
  char mac[kSessMacTextSize], ip[kSessIpTextSize];
  std::printf("mac=%s\nip=%s\nnetbios=%s\ndns=%s\nuser=%s\n", sessMacFormat(mac, full.mac, ':'),
              sessIpFormat(ip, full.address), brief.computerName, full.dnsName, full.userName);
  return 0;
}

}  // namespace

bool demoSessCommand(const std::vector<std::string>& args, int* exitCode) {
  if (args.size() == 2 && args[0] == "mkregistry")
    *exitCode = makeRegistry(args[1]);
  else if (args.size() >= 3 && args[0] == "reg")
    *exitCode = registerUser(args);
  else if (args.size() == 2 && args[0] == "showreg")
    *exitCode = showRegistry(args[1]);
  else if (args.size() == 1 && args[0] == "station")
    *exitCode = showStation();
  else
    return false;
  return true;
}
