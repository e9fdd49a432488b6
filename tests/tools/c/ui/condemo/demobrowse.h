// condemo's sub-commands of the record browser and of its demo file:
//   mkdemo DIR N       DIR/demo.def, the dictionary of the structure
//                      "demo.dbt" (KEY STRING 5 "0001".., NAME STRING 30,
//                      AMOUNT DOUBLE 2 decimals, DAY DATE; key 0 KEY, key 1
//                      NAME with duplicates), and DIR/demo.dbt holding N
//                      records
//   browse [--key N] [--menu] [--edit] [--settings] [--pick] [--sort]
//          [--filter COL OP VALUE]... FILE
//                      browses and edits FILE (its structure from the
//                      demo.def beside it) from the first record; --menu
//                      gives it a menu line "Файл" ending in " Р~а~зное ",
//                      --edit an edit panel of KEY and NAME for Enter;
//                      prints the loop's result.  --settings keeps the filter in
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
//   trnmgr [--load]    binds the transaction manager (loaded by name, or
//                      only when loaded already), registers the main
//                      resource manager and runs a begin and commit, then
//                      a begin and abort: "begin=B commit=C abort=A
//                      registered=R"
//   crc32 FILE         the CRC-32 of the file's bytes, 8 hex digits
//   showerror TEXT STATUS OP FILE
//                      the error text of a failure of operation OP with
//                      STATUS on FILE (texts UTF-8), then the same in a
//                      message window
//   hdrcells LIB PANEL the header model of the head drawn by the labels of
//                      the browser resource PANEL: "result R height H
//                      leaves N", then per cell its row, place, x, width,
//                      lines (tenths), leaf number and text
// Record-manager failures print "status N" and exit 1.
#pragma once

#include <string>
#include <vector>

bool demoBrowseCommand(const std::vector<std::string>& args, int* exitCode);
