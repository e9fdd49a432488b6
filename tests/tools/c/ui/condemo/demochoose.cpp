#include "demochoose.h"

#include <cstdio>

#include "ui/app/appseams.h"
#include "ui/data/choose/filehist.h"

bool demoChooseCommand(const std::vector<std::string>& args, int* status) {
  *status = 0;
  if (args.empty() || (args[0] != "filehist" && args[0] != "filehist-show") ||
      (args[0] == "filehist" && args.size() < 2))
    return false;
  appSeams.toolsSettingsInit();
  if (fileHistOpen() != 0) {
    std::printf("off\n");
  } else if (args[0] == "filehist") {
    for (std::size_t i = 1; i < args.size(); ++i)
      if (fileHistAdd(nullptr, nullptr, args[i].c_str()) != 0) *status = 1;
    fileHistClose();
  } else {
    for (int32_t i = 0; i < fileHistCount(); ++i) std::printf("%s\n", fileHistRecord(i)->file);
  }
  std::fflush(stdout);
  return true;
}
