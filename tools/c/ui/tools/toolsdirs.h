// The tools folders and the file names built in them.
//
// Folders (texts of at most 260 characters, "" until set): the current
// tools folder, where ".dbt" data files are looked for, and the configured
// TEXTDIR, WORKDIR, EXECDIR, TOOLDIR, DATABASEDIR, RESDIR and HELPDIR, set
// from the host's folder settings and the tools settings.  toolsSetFolder
// refuses a longer text (-1, the folder unchanged), a null text changes
// nothing, and a backslash is taken as "/".  toolsDirSave and toolsDirRestore copy the current
// folder to its saved copy and back; toolsDirSetText .. toolsDirSetDefault save it, then make
// TEXTDIR, WORKDIR, EXECDIR, TOOLDIR or DATABASEDIR current.
//
// Name builders write into a caller buffer of size bytes (260 by custom) and
// answer 0, or -1 with the buffer emptied when the name does not fit: a
// path is never cut.  A folder and a name join with "/" (an empty folder
// leaves the name alone, a rooted name stands as it is):
//   toolsDbtName       the name in the current tools folder, ".dbt" added
//                      when the name has no dot;
//   toolsWorkFileName  the stem of the name's own part with the process id
//   toolsUserFileName  as extension, in WORKDIR / TEXTDIR;
//   toolsResFileName   the name's own part in RESDIR;
//   toolsHelpFileName  the name's own part in HELPDIR, a folder without a
//                      root or separator taken below the current directory;
//                      only the name's own part when a terminal is attached
//                      or no HELPDIR is set.
#pragma once

#include <cstddef>

enum class ToolsFolder { current, text, work, exec, tool, database, res, help };

inline constexpr std::size_t kToolsPathMax = 260;

int toolsSetFolder(ToolsFolder folder, const char* text);
const char* toolsFolder(ToolsFolder folder);
void toolsSetResDir(const char* text);
void toolsSetHelpDir(const char* text);

void toolsDirSave();
void toolsDirRestore();
void toolsDirSetText();
void toolsDirSetWork();
void toolsDirSetExec();
void toolsDirSetTool();
void toolsDirSetDefault();

int toolsDbtName(char* out, std::size_t size, const char* name);
int toolsWorkFileName(char* out, std::size_t size, const char* name);
int toolsUserFileName(char* out, std::size_t size, const char* name);
int toolsResFileName(char* out, std::size_t size, const char* name);
int toolsHelpFileName(char* out, std::size_t size, const char* name);
