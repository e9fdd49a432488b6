// The console application's start: what it installs and registers, the
// print device and the terminal's encoding settings.
#include "ui/app/appconsole.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "app/apparams.h"
#include "numeric/numeric96err.h"
#include "sysexc/sysexc.h"
#include "ui/app/exitproc.h"
#include "ui/app/ktrtl.h"
#include "ui/app/printsettings.h"
#include "ui/hostseam.h"

namespace {

TEST(AppStartConsole, KeepsTheSiteTextsInstallsTheHandlersAndRegistersItsEnd) {
  KTRTLInit();
  appStartConsole("prog", 1, 2, nullptr, nullptr, "caller");
  EXPECT_EQ(appSiteProgram(), "prog");
  EXPECT_EQ(appSiteSecondText(), "caller");
  EXPECT_EQ(exitProcAdd(appConsoleExit), -1);  // already listed
  const Numeric96_t zero{};
  // Overflow and division by zero must leave by exception, while an inexact result returns 0 and
  // lets the calculation go on.
  EXPECT_THROW(numericRaiseOverflow(3, zero, zero, "too big"), Numeric96OverflowErr);
  EXPECT_THROW(numericRaiseDivByZero(4, zero, zero, "by zero"), Numeric96DivByZeroErr);
  EXPECT_EQ(numericRaiseInexact(4, zero, zero, "inexact"), 0);
  // The start changed state shared by the whole process, so the runtime is closed, the numeric
  // handlers are registered again and the fatal hook and terminate handler are cleared before
  // other tests run.
  KTRTLDoneAll();
  numericRegisterHandlers();
  excSetFatalHook(nullptr);
  std::set_terminate(nullptr);
}

TEST(PrintDevice, WithoutATerminalItIsLpt1) {
  // Preset to another name, so that LPT1 can come only from the call under test.
  std::snprintf(printSettings().device, sizeof printSettings().device, "%s", "PRN");
  prnDefaultDevice();
  EXPECT_STREQ(printSettings().device, "LPT1");
  EXPECT_EQ(printSettings().copiesAcross, 1);
  EXPECT_EQ(printSettings().externalArgument, 64);
}

TEST(EncodingSettings, NamesTheSetItemsAndGoOnlyToATerminal) {
  // Static because the replacement below is a captureless lambda that has to reach it.
  static std::string sent;
  auto* attachedBefore = hostTermAttached;
  auto* sendBefore = hostTermSetEnv;
  hostTermSetEnv = [](const char* text) { sent = text; };
  appParamSet("USE_ENCODE_FOR_REMOTE", "Y");
  appParamSet("TXT_ENCODE_IN", "866");
  appParamSet("TXT_ENCODE_PRN", "1251");
  encodingInit();
  EXPECT_EQ(sent, "");  // no terminal
  hostTermAttached = [] { return true; };
  encodingInit();
  EXPECT_EQ(sent, "TXT_ENCODE_IN=866;TXT_ENCODE_PRN=1251;");
  appParamSet("USE_ENCODE_FOR_REMOTE", "n");
  sent.clear();
  encodingInit();
  EXPECT_EQ(sent, "");
  appParamSet("TXT_ENCODE_OUT", std::string(150, 'x').c_str());
  // An item is cut at 100 characters: the name and equals sign take 15, so 85 of the 150 x's
  // remain and the closing semicolon is lost, which makes the next item follow directly. The text
  // is built although the switch is "n" at this point, so only sending depends on the switch.
  const std::string item = "TXT_ENCODE_OUT=" + std::string(150, 'x') + ";";
  EXPECT_EQ(encodingSettingsText(),
            "TXT_ENCODE_IN=866;" + item.substr(0, 100) + "TXT_ENCODE_PRN=1251;");
  for (const char* name :
       {"USE_ENCODE_FOR_REMOTE", "TXT_ENCODE_IN", "TXT_ENCODE_PRN", "TXT_ENCODE_OUT"})
    appParamSet(name, nullptr);
  // Both host functions are shared by the process and are put back along with the parameters
  // removed above.
  hostTermAttached = attachedBefore;
  hostTermSetEnv = sendBefore;
}

}  // namespace
