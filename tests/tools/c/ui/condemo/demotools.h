// condemo's sub-commands of the registries and the tools utilities:
//   terminfo              the four words of conGetTermInfo
//   reskind KIND CODE     resKindParse: "<result> <kind> <code> <name>"
//   restype TYPE CODE     resTypeParse: "<result> <type> <code> <name>"
//   timer PERIOD STEP TOTAL
//                         a timer of PERIOD ms on the idle step, the console
//                         polled every STEP ms until TOTAL ms: the calls
//   helpresolve [--tooldir DIR] NAME ID
//                         helpResolve of that context over the help data
//                         files of the tools folder DIR: "<file> <page>",
//                         or the status
//   dbtname --tooldir DIR NAME
//                         toolsDbtName in the tools folder DIR
// (CODE "" stands for an empty code.)  Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoToolsCommand(const std::vector<std::string>& args);
