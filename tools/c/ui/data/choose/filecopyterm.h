// A file copied to the terminal after the user names the target there.
//
// fileCopyToTerminal (file name): 0 at once without a remote terminal.
// Otherwise the file is compared with its copy on the terminal (the name
// derived from the file's own, termsync.h) and the target path is asked
// for in the remote file chooser ("Введите путь для сохранения файла на
// терминале", the derived name as mask and proposal); a cancel is -1 with
// the last terminal error -999.  A name other than the proposal (case
// ignored) has its terminal information read again; then the file goes to
// the terminal, asking before it overwrites.  A failed comparison or copy
// is -1, shown as "Ошибка пересылки файла на терминал|<error text>" unless
// the user declined (-999) or broke off (-998); else 0.
#pragma once

int fileCopyToTerminal(const char* fileName);
