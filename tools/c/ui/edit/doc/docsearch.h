// Finding text in a document: a Boyer-Moore-Horspool search that can fold
// letter case in the document's code page and demand whole words (a blank,
// a tab or the line's edge on both sides), replacing found text everywhere
// or asking a window at each place, lines that begin with a text, the lines
// of a tag file ("name|file|search text") and named forms of a template
// file ("<FORM:name" to a line "</FORM>", with "<DATE>", "<FILE>" and the
// cursor's place "~").
//
// Walk flags are the line walk's: 0 from the cursor, kWalkBlock in the
// block, kWalkBlock | kWalkFromStart in the block or, without one, the
// whole text from its start.  A search from the cursor passes over a match
// at the cursor itself.  A pattern longer than 255 bytes is not searched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edit/doc/textdoc.h"

inline constexpr uint8_t kSearchCase = 0x01;   // letter case counts
inline constexpr uint8_t kSearchWords = 0x02;  // whole words only
inline constexpr int kSearchPatternMax = 255;

struct DocSearch {
  char pattern[256];  // in the document's code page
  uint8_t skip[256];
  uint8_t flags;
  uint8_t zero;
  uint8_t codePage;  // the code page case is folded in
  char entered[127];
  char replacementEntered[127];
  char replacement[256];  // in the document's code page
};

// The skip table of the pattern, folded in the code page.
void docPatternInit(DocSearch* request, uint32_t codePage);
void docPatternInitDefault(DocSearch* request);
// 1 with the match's position, 0 when the text holds none.
int docPatternFind(const DocSearch* request, const char* text, int32_t length, int32_t* position);

// 1 with the cursor on the next match, 0 with the cursor unchanged.
int docFind(TextDoc* doc, DocSearch* request, int walkFlags);
int docFindText(TextDoc* doc, const char* text, uint8_t flags, int walkFlags,
                uint32_t inputCodePage);
// 1 with the cursor at column 0 of the first line from the cursor's on that
// begins with the text (prefix only) or equals it; 0 otherwise.
int docFindLinePrefix(TextDoc* doc, const char* text, bool prefixOnly);

// Replaces every match of the walk; with a window, each place is first
// shown and the window asked (command kDocAskReplace, the argument the
// place's count so far): 2 skips it, 3 replaces it, 4 replaces it and all
// that follow, anything else ends the replace.  The count goes to *count.
inline constexpr int kDocAskReplace = 26;
int docReplace(TextDoc* doc, DocSearch* request, int walkFlags, DocWindow* window, int32_t* count);
int docReplaceText(TextDoc* doc, const char* text, const char* replacement, uint8_t flags,
                   int walkFlags, uint32_t inputCodePage, int32_t* count);

// The process-wide request of the last search.
DocSearch* docLastSearch();

// The places a tag file names for a name: its lines that begin with the
// name (prefix only) or whose first field equals it, from the top; a line
// with fewer than two '|' names none.
struct DocTag {
  std::string name, file, search;
};
int docTagLines(TextDoc* tags, const char* name, bool prefixOnly, std::vector<DocTag>* out);

// Inserts the named form at the start of the cursor's line as one undo
// step, the cursor on its "~"; -1 with the document unchanged when the file
// or the form cannot be read.
int docInsertTemplate(TextDoc* doc, const char* templateFile, const char* formName);
