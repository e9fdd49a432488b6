// condemo's sub-commands of the local file services and the terminal file
// requests (names UTF-8 on the command line):
//   copy-local SRC DST    fileCopyLocal: the bytes copied
//   info-local FILE       fileInfoLocal: "<name> <dd.mm.yyyy> <hh:mm:ss>
//                         <size> <atime> <mtime> <ctime>"
//   list-local MASK [WHAT] [--delete] [--sort K] [--folders-first]
//                         fileListFillLocal (WHAT 1 files, 2 folders, 3 both,
//                         the default), sorted by key K when asked: a name a
//                         line, with "\tdeleted" or "\tkept" in delete mode
//   findfirst PATTERN     termFindFirst/termFindNext over folders and files:
//                         "<attribute> <name> <packed time %08x> <size>"
//   term-copy SRC DST     termCopyToTerminal
//   expand TEXT [--pool LIST] [--macro LIST] [--exec DIR] [--text DIR]
//          [--work DIR] [--db DIR]
//                         sessExpandDirMacros with those folders
//   ask-overwrite [--silent] MODE [SRC DST]
//                         fileAskOverwrite with both files' information (a
//                         "$" before DST kept in its name): the answer
//   term-sync SETTINGS TERMDIR [--mode N] [--record MODE TIME] [--break-at N]
//                         termSyncRunWith on a terminal whose disk is
//                         TERMDIR (with --record request 108 follows a
//                         clean run); --break-at raises Ctrl-Break once the
//                         terminal took block N: "<1|0> <requests sent>"
// A failure prints the last error's text and exits with 255.
#pragma once

#include <string>
#include <vector>

bool demoFilesCommand(const std::vector<std::string>& args, int* status);
