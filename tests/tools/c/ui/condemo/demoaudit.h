// condemo's sub-commands of the audit journals (the current folder's
// "ktreq.ini" gives REPCOUNT and SLEEPTIME):
//   audit-create F     creates the journal F
//   audit-write F KIND TEXT [--file AFFECTED] [--trn]
//                      writes one record of KIND (the default kinds): the
//                      text (UTF-8) with its terminator for mode 4, as data
//                      of its own length for mode 3; --file names a
//                      record-manager file whose first record is the
//                      affected one; --trn writes inside a concurrent
//                      transaction
//   audit-check F      checks the chain from its first sequence number:
//                      prints "whole" (exit 0) or "broken at N", N the
//                      broken record's sequence number (exit 1)
//   rec-patch F POS OFFSET BYTE
//                      sets one byte of the record at position POS of any
//                      record-manager file and updates the record
// Record-manager failures print "status N" and exit 1.
#pragma once

#include <string>
#include <vector>

bool demoAuditCommand(const std::vector<std::string>& args, int* exitCode);
