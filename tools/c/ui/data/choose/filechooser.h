// The file and folder chooser: a panel group of a frame and eight
// sub-panels (0 the input line, 1 the entry list, 2 the drive list, 3-6 the
// buttons choose, cancel, view and view with the system, 7 the sort
// selector, 8 the code-page field when the caller gives a code page), one
// dialog at a time.  While it runs the help identifier is 12809 in SQL
// mode, else 337; the one before comes back afterwards.
//
// fileSelChoose (title, result, mask) and fileSelFolder (title, result,
// mask): file or folder mode, wrapped in fileSelBegin and fileSelEnd and
// guarded: a second call while one runs answers -1.  They answer 0 with
// the chosen full name in result (260 bytes), the number of marked files
// (result untouched; fileSelNextMarked hands them out), or -1 on Esc, a
// cancel, an empty choice, a name too long for result or a dialog that
// could not be built.  The mask text may hold a folder part: one starting
// with "/" replaces the current folder, another joins it.  An empty mask is
// "*.*" in file mode, "*" in folder mode.  A name is chosen by Enter on a
// file row, or by Enter in the input line or on the choose button when the
// text is acceptable (fileaccept.h); a folder typed there is listed.  The
// choice goes to the file history.
// fileSelChooseCp (title, result, mask, sort key, code page): file mode
// with the initial sort key (0-3; another is 0) and, when codePage is
// given, the code-page field (x0+58..x0+72 on the row under the selection
// line): the names KTOEM, KTANSI, LCOEM, LCANSI, UTF-8, UTF-16LE, UTF-16BE
// for 0-6, the given index preselected (outside 0-6: 0), Space or F3 steps
// to the next name; a choice writes the index back.
// fileSelRun (title, result, mask, sort key, folder mode): the dialog alone.
// fileSelBegin / fileSelEnd: the sort key back to name, the marks and
// the listed folder forgotten, the file history opened and closed.
// fileSelNextMarked (out, size) -> 0 with the next marked file's full
// name (then unmarked), 1 when none is left or it does not fit.
// fileSelLastDir (): the folder of the last chosen file.
// fileSelSetSort (key): the initial sort key of the next dialog (0-3).
#pragma once

#include <cstddef>
#include <string>

inline constexpr int kFileSelChoice = -327;
inline constexpr std::size_t kFileNameRoom = 260;

int fileSelChoose(const char* title, char* result, const char* mask);
int fileSelFolder(const char* title, char* result, const char* mask);
int fileSelChooseCp(const char* title, char* result, const char* mask, int sortKey, int* codePage,
                    bool remote = false);
int fileSelChooseEx(const char* title, char* result, const char* mask, bool remote, int sortKey);
int fileSelChooseRemote(const char* title, char* result, const char* mask, bool remote);
int fileSelRun(const char* title, char* result, const char* mask, int sortKey, bool folderMode);
void fileSelBegin();
void fileSelEnd();
int fileSelNextMarked(char* out, std::size_t size);
const std::string& fileSelLastDir();
void fileSelSetSort(int key);
