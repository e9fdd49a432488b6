// condemo's sub-commands of the record browser and of its demo file:
//   mkdemo DIR N       DIR/demo.def, the dictionary of the structure
//                      "demo.dbt" (KEY STRING 5 "0001".., NAME STRING 30,
//                      AMOUNT DOUBLE 2 decimals, DAY DATE; key 0 KEY, key 1
//                      NAME with duplicates), and DIR/demo.dbt holding N
//                      records
//   browse [--key N] [--settings] [--pick] [--sort] [--filter COL OP VALUE]...
//          FILE
//                      browses FILE (its structure from the demo.def beside
//                      it) read-only, from the first record; prints the
//                      loop's result.  --settings keeps the filter in
//                      "demo-filter.bscrol" of the current folder; --filter
//                      sets a condition on column COL (OP a number or an
//                      operator character, VALUE in the column's type);
//                      --pick runs it as a pick list: prints the chosen
//                      record's KEY (exit 0), or exits 1; --sort runs the
//                      sort panel over it and prints its answer
//   sfsave FILE OUT COL OP VALUE...
//                      writes to OUT the saved filter of those conditions
//   dump FILE          per record in physical order: its position and its
//                      bytes in hex
//   count FILE         the number of records
//   recdel FILE KEY    deletes the record of KEY
//   recset FILE KEY F=V
//                      sets field F (a string, DOUBLE or a number) of the
//                      record of KEY to V and updates it
//   lockhold FILE KEY SEC
//                      holds a lock on the record of KEY for SEC seconds;
//                      prints "locked" once it has it
//   trn-update FILE KEY [--silent]
//                      reads and rewrites the record of KEY in one
//                      transaction of trnRun, with the current folder's
//                      "ktreq.ini" (--silent: screen output off); prints
//                      "result=R attempts=N", exits 1 when R is not 0
//   crc32 FILE         the CRC-32 of the file's bytes, 8 hex digits
//   showerror TEXT STATUS OP FILE
//                      the error text of a failure of operation OP with
//                      STATUS on FILE (texts UTF-8), then the same in a
//                      message window
// Record-manager failures print "status N" and exit 1.
#pragma once

#include <string>
#include <vector>

bool demoBrowseCommand(const std::vector<std::string>& args, int* exitCode);
