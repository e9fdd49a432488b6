// File names and pseudo names.
//
// Names are 8-bit texts in the current code page.  The separator is '/'; a
// '\' in a name read from settings or data is taken as '/', except in the two
// pseudo names, which are never looked up as files:
//   "btrv:..."  (any case) a record-manager locator; its slashes stay as
//               written.  In a query part ("?a=1&file=x.dat") the parameter
//               "file" names the file, and a directory written as a "btrv:"
//               name is a template in which "%NAME%" stands for the file.
//   "$..."      rooted, resolved by the record-access layer itself.
// Directory lists are ';'-separated.  A path splits into a directory (up to
// and including the last slash), a name and an extension (from the last '.',
// dot included).  Functions that build names return std::string, so nothing
// is cut; fsSubstMacro, fsSubstMacroList and fsAbbrev work in caller buffers
// and say when a result would not fit.
#pragma once

#include <cstddef>
#include <string>

bool fsIsBtrvName(const char* name);

char* fsLastSlash(char* name);
const char* fsLastSlash(const char* name);
const char* fsFileName(const char* name);
char* fsNormSlashes(char* name);
void fsNormSlashes(std::string& name);
bool fsIsRooted(const char* name);
bool fsHasDir(const char* name);
char* fsTrim(char* text);
std::string fsTrim(const std::string& text);
bool fsExists(const char* name);
int fsSquashSlashes(char* text);
void fsAddSlash(std::string& path);

// Replaces every occurrence of the macro by the value (a value holding the
// macro is not expanded again), then squashes slash runs when asked.  Returns
// 0, or the buffer size the result needs, leaving the text unchanged.
size_t fsSubstMacro(char* text, size_t size, const char* macro, const char* value, bool squash);
// As fsSubstMacro with a ';'-list of values: each list element of the text
// that holds the macro becomes one element per value.  0 when done or when
// the macro does not occur; non-zero, text unchanged, when it would not fit.
size_t fsSubstMacroList(char* text, size_t size, const char* macro, const char* values);

// Fills the outputs that are not null.
void fsSplitPath(const char* name, std::string* dir, std::string* base, std::string* ext);
// Joins directory, name ("BadName" when null) and extension (a '.' put in
// front when it has none); a "btrv:" directory is a template.
std::string fsMakePath(const char* dir, const char* base, const char* ext);
void fsSetNameFirstChar(std::string& path, char c);
// The name with the default extension when it has none, placed in the first
// directory of the list unless it is rooted or has a directory of its own.
std::string fsQualify(const char* name, const char* dirList, const char* defExt);

typedef bool (*FsTestFn)(const char* name);
// Searches the name along the list; 1 with the found path in out, 0 when no
// candidate passes the test.  Without a test the first candidate is taken.
int fsSearchPath(std::string& out, const char* name, const char* dirList, const char* defExt,
                 bool testFirst, FsTestFn test);
int fsSearchExisting(std::string& out, const char* name, const char* dirList, const char* defExt,
                     bool testFirst);

// Shortens the path into size bytes, keeping the whole name where it fits:
// "c:...r/dir/name.ext".  Returns out, null for size 0.
char* fsAbbrev(char* out, size_t size, const char* path);
