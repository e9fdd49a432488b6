// condemo's commands of the file chooser's history:
//   filehist NAME...
//                 reads "kttools.ini" as the runtime start does, opens the
//                 history (prints "off" when it is off), adds each name and
//                 closes it, which saves "filehist.dat"
//   choose-accept [--folder] [--restrict MODE --folders LIST] NAME
//                 prints "accepted SELECTION" or "refused": the file
//                 chooser's acceptance of a typed name (file mode unless
//                 --folder), under the restriction given
//   choose-view NAME
//                 the chooser's view with the system; prints 1 or 0
//   filehist-pick [X Y]
//                 the history's pick list (moved to X, Y when positive);
//                 prints "<result> <name>"
//   filehist-show prints the saved history, newest first, one name a line
//                 ("off" when the history is off)
#pragma once

#include <string>
#include <vector>

bool demoChooseCommand(const std::vector<std::string>& args, int* status);
