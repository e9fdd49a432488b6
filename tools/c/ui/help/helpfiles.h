// The help data files of the tools folder, read through the record-access
// layer: "help_src", the help sources, and "help_fls", the help entries that
// tie a source, a resource, a field or a number to a page of a source.
//
// "help_src": records of 463 bytes, the source number (i32) at 0 and the
// source's file name (NUL-terminated, up to 151 bytes) at 12; key 0 the
// source number, key 1 class (i32), kind (i32), name (151 bytes; compared
// without regard to case).  "help_fls": records of 376 bytes, the page
// (i32) at 8 and the number of the source that holds the help file (i32) at
// 12; key 0 first number, source, resource kind (i32 each), resource name
// (51 bytes), last byte (u8); key 1 the field number (i32) followed by key
// 0's segments; key 2 field number, first number, source, last byte; key 3
// a number (i32).  The system only reads these files.
//
// A lookup sets a key number, a low and a high key (key buffers 2 and 3) and
// a filter that accepts a record whose every key segment lies between the
// two, then asks for the first record on the key that the filter accepts.
// A segment left open spans numbers 0 to 2,147,483,647, texts from the
// empty text to 0xFF bytes one shorter than the segment, bytes 0 to 255.
// A closed file is opened read-only (-2) for the lookup and closed again
// (status 1 when it cannot be opened); on a file open for another purpose
// the lookup saves its state first and puts it back afterwards: key
// number, filter and range, key buffers and record, and the position.
//
// helpSrcById (number, out): key 0, exact; 1 for number 0, nothing read.
// helpSrcFind (class, kind, name, out): key 1, kind 0 and a null name
// meaning any; 1 for class 0.  helpFlsFind (lastByte, first, source, kind,
// name, field, number, out): a field other than 0 takes key 1 with a name,
// key 2 without; else a number other than 0 key 3; else key 0.  First 0,
// a negative source, kind 0, a null name and last byte 0 mean any.  When
// nothing is found with a last byte, the search runs once more on key 1 or
// 2 with the field and any last byte.  out gets the whole record; the
// answer is 0 or a record-manager status.
//
// helpSrcOpen / helpFlsOpen (mode) open the file into its process-wide
// handle (0 when it already is open), helpSrcFile / helpFlsFile give the
// handle (null while closed) to its users, helpSrcClose / helpFlsClose close
// it;
// the set-range and save-state calls work on the open handle (nothing
// without one): save true pushes the state (flag: with the record and the
// position), false pops it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/tools/helpctx.h"

struct BtrvFile;

inline constexpr uint32_t kHelpSrcRecord = 463;
inline constexpr uint32_t kHelpSrcKey = 159;
inline constexpr uint32_t kHelpFlsRecord = 376;
inline constexpr uint32_t kHelpFlsKey = 68;
inline constexpr std::size_t kHelpSrcNameAt = 12;
inline constexpr std::size_t kHelpSrcNameSize = 151;
inline constexpr std::size_t kHelpFlsPageAt = 8;
inline constexpr std::size_t kHelpFlsSourceAt = 12;
inline constexpr std::size_t kHelpResNameSize = 51;

int32_t helpSrcOpen(int32_t mode);
int32_t helpFlsOpen(int32_t mode);
int32_t helpSrcClose();
int32_t helpFlsClose();
BtrvFile* helpSrcFile();
BtrvFile* helpFlsFile();

int32_t helpSrcById(int32_t number, void* out);
int32_t helpSrcFind(int32_t sourceClass, int32_t kind, const char* name, void* out);
int32_t helpFlsFind(uint8_t lastByte, int32_t first, int32_t source, int32_t resourceKind,
                    const char* resourceName, int32_t field, int32_t number, void* out);

// number: the source number (key 0).
void helpSrcSetRange(int32_t key, int32_t number, int32_t sourceClass, int32_t kind,
                     const char* name);
// number: the field number (keys 1 and 2) or the number (key 3).
void helpFlsSetRange(int32_t key, int32_t first, int32_t source, int32_t number, uint8_t lastByte,
                     int32_t resourceKind, const char* resourceName);
int32_t helpSrcSaveState(bool save, int flag);
int32_t helpFlsSaveState(bool save, int flag);

// helpResolve's question answered from the two files: the source of class
// 1, the entry, then the entry's source by number for the file name.
int helpFilesLookup(const HelpQuery& query, char* file, std::size_t size, int32_t* page);

// A separator after a non-empty folder path unless it ends with one.
std::string& toolsPathAddSlash(std::string& path);
