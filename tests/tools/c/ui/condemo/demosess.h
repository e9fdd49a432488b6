// condemo's sub-commands of the registry of logged-in users and the
// station identity:
//   mkregistry DIR     DIR (made when missing) and DIR/registry.dbt:
//                      157-byte records, key 0 the user number (2-byte
//                      integer, unique)
//   reg DIR SEC [--cnum] [--excl] [--leave] [--twice] [--wait] [--clean]
//                      registers with DIR as the tools folder and prints
//                      the user number (--cnum: the runtime's user number;
//                      --twice: registers and prints again); --clean then
//                      deletes the dead records; --excl then
//                      asks for exclusive access and prints "exclusive" or
//                      "shared" (--leave: leaves it again and prints
//                      "left"); then sleeps SEC seconds (--wait: reads
//                      standard input to its end instead) and ends the
//                      runtime, which leaves the registry; messages go to
//                      the console only when KTCON is set
//   showreg DIR        registers with DIR as the tools folder and shows the
//                      list of the registered users ("SHOWREG" of the
//                      tools.lbr found through KTEXEDIR or EXECDIR); prints
//                      the user number when it ends
//   station            this machine's station record: lines "mac=",
//                      "ip=", "netbios=", "dns=" and "user="
// Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoSessCommand(const std::vector<std::string>& args, int* exitCode);
