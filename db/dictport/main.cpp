// dictport: one run converts the dictionary tables to XML files or back.
// Command-line messages go to standard output (as UTF-8), everything about
// the work itself to the protocol file beside the XML output.  Exit code 0
// when the work succeeded, else 2.
#include <string.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "cmdline.h"
#include "core/ktexception.h"
#include "exportdriver.h"
#include "importdriver.h"
#include "money/cp866lit.h"
#include "pathtext.h"
#include "protocollog.h"
#include "runtime_init.h"

namespace {

constexpr int kExitFailed = 2;

void say(const std::string& oem) { std::fputs(consoleText(oem).c_str(), stdout); }

bool runDriver(const DictportArgs& args) {
  if (args.importMode)
    return importXmlToFmt(args.xmlPath, args.connString, args.directoryMode, args.validate,
                          args.truncateFirst);
  return exportFmtToXml(args.tables.empty() ? nullptr : &args.tables, args.xmlPath, args.connString,
                        args.directoryMode, args.validate, args.cpOption);
}

int run(int argc, char** argv) {
  DictportArgs args = cmdParse(argc, argv);
  say(cp866Lit("FMT <-> XML конвертер.\n").data());
  std::string problem = cmdCheck(args);
  if (!problem.empty()) {
    say(problem);
    return kExitFailed;
  }

  std::string protocol = protocolPathFor(args.xmlPath, "protocol.out", args.directoryMode);
  try {
    ProtocolLog::open(protocol);
  } catch (const std::exception& e) {
    say(std::string(e.what()) + "\n");
    return kExitFailed;
  }
  say(cp866Lit("Файл протокола ").data() + protocol);
  std::fflush(stdout);

  bool ok = false;
  try {
    ok = runDriver(args);
  } catch (const std::exception& e) {
    ProtocolLog::printf("*** ERROR %s", e.what());
  } catch (const KTException& e) {
    ProtocolLog::printf("*** ERROR %s", e.what());
  }
  ProtocolLog::close();
  explicit_bzero(args.connString.data(), args.connString.size());
  if (ProtocolLog::failed()) {
    say(cp866Lit("\nОшибка записи файла протокола ").data() + protocol + "\n");
    return kExitFailed;
  }
  return ok ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // A file that reaches the size limit fails its write, which the run
  // reports and cleans up after, instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return run(argc, argv);
  } catch (const KTException& e) {
    say(std::string(e.what()) + "\n");
  } catch (const std::exception& e) {
    say(std::string(e.what()) + "\n");
  }
  return kExitFailed;
}
