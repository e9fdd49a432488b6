// condemo's sub-commands of the help system:
//   chmpage N [CONTEXT]   the HTML Help page name of topic N
//   helpctx TEXT          a help context text split: "<file>|<context>"
// Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoHelpCommand(const std::vector<std::string>& args);
