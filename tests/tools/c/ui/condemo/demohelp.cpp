#include "demohelp.h"

#include <cstdio>

#include "demoargs.h"
#include "ui/help/helptext.h"

bool demoHelpCommand(const std::vector<std::string>& args) {
  if ((args.size() == 2 || args.size() == 3) && args[0] == "chmpage") {
    const auto topic = static_cast<int32_t>(demoNumber(args[1]));
    std::printf("%s\n", helpPageName(topic, args.size() == 3 ? args[2] : "").c_str());
  } else if (args.size() == 2 && args[0] == "helpctx") {
    std::string file, context;
    helpParseContext(args[1].c_str(), &file, &context);
    std::printf("%s|%s\n", file.c_str(), context.c_str());
  } else {
    return false;
  }
  return true;
}
