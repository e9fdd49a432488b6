// condemo's sub-command of text documents:
//   doc [--ro] [--enc E] [--table N] [--lf] [--hide] [--journal] FILE CMD...
// opens FILE as a document (read-only with --ro, E an encoding name or
// number for a new file, N the table size; LF line ends, hidden comments,
// an undo journal) and runs each CMD, one argument each:
//   ins OFF TEXT    inserts TEXT at OFF (\r, \n, \t and \\ escapes)
//   del OFF N       deletes N bytes at OFF
//   read OFF N      prints the bytes read in hex
//   table           prints the piece table ("F0:5 I3 F5:6 E")
//   spill           spills the text to the swap file
//   save            saves into the own file
//   saveas NAME ENC saves under NAME in the encoding (ktoem ... utf16be)
//   revert, reload  drops the changes, reloads from the file
//   len             prints the length
//   count           prints the number of lines
//   goto L C, pos   moves the cursor; prints line, column, virtual lines,
//                   virtual columns and offset
//   type TEXT, delc N  types TEXT, deletes N bytes at the cursor
//   block M L1 C1 L2 C2  marks a block of mode M (offsets L1 and L2 for 4)
//   copy, cut, paste, colcopy, colpaste, coldel, indent, unindent, undo
//   journal         prints the journal, one record a line ("kind column
//                   line value", a deletion's bytes in hex after it)
//   scrapsave P, scrapload P  writes or reads the scrap file
//   lines [W]       prints every line, or every display line W wide
//   find TEXT [--case] [--word]  finds from the cursor; prints line and
//                   column, or "not found"
//   replace A B     replaces A by B everywhere (in the block when one is
//                   marked), letter case ignored; replaced prints the count
//   template FILE NAME  inserts the form NAME of the template file
//   tags NAME       prints the lines of a tag file for NAME
//   row L LEFT WIDTH [mac|c]  prints line L's row, its block span ("span
//                   first end attr") and with a language its colours, a
//                   digit (the colour index) a column, '.' where none
//   hexrow OFF WIDTH, rawrow OFF WIDTH  prints a hex or raw row at OFF
//   lex mac|c TEXT  prints the colours of TEXT as one row
//   winclip         turns the system clipboard on: copy, cut, paste,
//                   colcopy and colpaste go through it, as do clipcopy and
//                   clippaste
// Texts are UTF-8, converted to the document's code page.  Exits 1 at the
// first failing command, named on standard error.
#pragma once

#include <string>
#include <vector>

// Answers false for another command; else sets *status.
bool demoDocCommand(const std::vector<std::string>& args, int* status);

struct TextDoc;
// The commands of search, rows and the clipboard: false for another; else
// sets *ok.
bool demoDocView(TextDoc* doc, const std::vector<std::string>& words, bool* ok);
