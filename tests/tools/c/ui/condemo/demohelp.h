// condemo's sub-commands of the help system:
//   chmpage N [CONTEXT]   the HTML Help page name of topic N
//   helpctx TEXT          a help context text split: "<file>|<context>"
//   help LIB TOPIC        LIB registered for every topic, the viewer run
//                         on TOPIC: the key that ended it
//   helpfile [--lib LIB] FILE TOPIC [CONTEXT]
//                         helpShowFile, the viewer reading LIB: its answer
//   resinfo [--context TEXT]
//                         the resource information window of a demo panel
//                         (resource DEMOPAN of lib/demo.lbr, help 12)
// Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoHelpCommand(const std::vector<std::string>& args);

// The references on the record-access layer that the runtime's start holds,
// for the commands that read the help data files.
class DemoRecordAccess {
 public:
  DemoRecordAccess();
  ~DemoRecordAccess();
  DemoRecordAccess(const DemoRecordAccess&) = delete;
  DemoRecordAccess& operator=(const DemoRecordAccess&) = delete;
};
