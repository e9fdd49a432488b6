// The record-manager files of the operator menus, in the tools folder
// (".dbt" names by toolsDbtName), each held in one process-wide BtrvFile
// and opened on demand:
//   "opermenu"  menu entries per operator and subsystem letter (215, key 8):
//               key 0 (operator, letter) with duplicates, key 1 (operator,
//               letter, entry);
//   "itemsyst"  system items, numbers 1000 and above (483, key 3);
//   "itemuser"  user items, numbers up to 999 (483, key 3): key 0 (letter,
//               number);
//   "operparm"  the operators' parameter overrides (306, key 6): key 0 the
//               first six bytes (operator, letter, number, marker).
// The operators file belongs to the application: its open procedure opens
// it into operFile.
//
// operMenuFileOpen, operItemSystOpen, operItemUserOpen and operParmOpen
// (mode) open their file when it is closed and answer the status;
// operMenuOpen is operMenuFileOpen (0) with btrvShowError ("Справочник
// выборов") on failure, operMenuClose closes it.  operItemFilesOpen
// (selector) opens "operparm" and the item file of the selector (0 user, 1
// system) read-only in the default tools folder; operItemFilesClose closes
// both.
//
// The key ranges set the file's key number, its low and high key (key
// buffers 2 and 3) and the range test; "any" is -32768..32767 for a 16-bit
// part and 0..255 for a byte:
//   operMenuSetFilter (mode, operator, letter, entry): mode 0 key 0 with any
//   entry; mode 1 key 1 with the entry (any when negative);
//   operItemSystSetFilter / operItemUserSetFilter (key number, letter):
//   (letter, any number);
//   operParmSetFilter (key number, operator, letter, number, marker): number
//   0 means any number and any marker.
// operMenuSaveFilter and operMenuRestoreFilter keep one copy of the menu
// file's key number, range test and both keys.
//
// operCreateMenuFiles (): makes the four files in the current tools folder
// (for the administrator's tools and the tests); the status.
#pragma once

#include <cstddef>
#include <cstdint>

struct BtrvFile;

#pragma pack(push, 1)
struct OperMenuRec {
  int16_t oper;
  int16_t letter;
  int16_t entry;
  uint8_t reserved[4];
  int16_t item;
  uint8_t marker;
  char name[198];
  uint8_t notCopied;
  uint8_t tail[3];
};
static_assert(sizeof(OperMenuRec) == 215);

struct OperItemRec {
  char letter;
  int16_t number;
  int16_t kind;
  int16_t type;
  uint8_t reserved[15];
  char name[61];
  char area[250];
  char reportName[9];
  char reportFile[81];
  char escCode[15];
  int16_t page;
  int16_t second;
  uint8_t reportFlag;
  uint8_t tail[40];
};
static_assert(sizeof(OperItemRec) == 483);

struct OperParmRec {
  int16_t oper;
  char letter;
  int16_t number;
  uint8_t marker;
  char area[250];
  uint8_t tail[50];
};
static_assert(sizeof(OperParmRec) == 306);

// The operator record of the operators file, the fields this module reads.
struct OperRec {
  int16_t number;
  char head[71];
  char password[9];
  uint8_t gap[4];
  uint8_t attribute;
  char letters[51];
  int16_t words[3];
};
static_assert(sizeof(OperRec) == 144);
#pragma pack(pop)

static_assert(offsetof(OperItemRec, name) == 22 && offsetof(OperItemRec, area) == 83 &&
              offsetof(OperItemRec, reportName) == 333 && offsetof(OperItemRec, escCode) == 423 &&
              offsetof(OperItemRec, page) == 438 && offsetof(OperItemRec, reportFlag) == 442);
static_assert(offsetof(OperRec, password) == 73 && offsetof(OperRec, attribute) == 86 &&
              offsetof(OperRec, letters) == 87 && offsetof(OperRec, words) == 138);
static_assert(offsetof(OperMenuRec, item) == 10 && offsetof(OperMenuRec, name) == 13 &&
              offsetof(OperMenuRec, notCopied) == 211);

inline constexpr int kOperItemSystFirst = 1000;
inline constexpr uint8_t kOperMarkerUser = 0, kOperMarkerSyst = 88, kOperMarkerMenu = 77;
inline constexpr std::size_t kOperItemFileArea = 81, kOperItemParamAt = 164;
inline constexpr uint32_t kOperMenuKeyLen = 8, kOperItemKeyLen = 3, kOperParmKeyLen = 6;
inline constexpr uint32_t kOperRecLen = sizeof(OperRec);

extern BtrvFile* operMenuFile;
extern BtrvFile* operItemSystFile;
extern BtrvFile* operItemUserFile;
extern BtrvFile* operParmFile;
// The operators file, opened by the application's open procedure.
extern BtrvFile* operFile;

int32_t operMenuFileOpen(int32_t mode);
int32_t operMenuOpen();
void operMenuClose();
int32_t operItemSystOpen(int32_t mode);
int32_t operItemUserOpen(int32_t mode);
int32_t operParmOpen(int32_t mode);
int32_t operItemFilesOpen(int selector);
void operItemFilesClose(int selector);

void operMenuSetFilter(int mode, int16_t oper, int16_t letter, int16_t entry);
void operMenuSaveFilter();
void operMenuRestoreFilter();
void operItemSystSetFilter(int32_t keyNum, char letter);
void operItemUserSetFilter(int32_t keyNum, char letter);
void operParmSetFilter(int32_t keyNum, int16_t oper, char letter, int16_t number, uint8_t marker);

int32_t operCreateMenuFiles();

// Shows a message of the tools message file (toolsMsgFileName).
void operUserMessage(int number);

// One key segment of a file layout for btrvCreate: position counted from
// 0, length, the segment flags and its type (0 text, 1 integer).
struct OperKeySeg {
  uint16_t position;
  uint16_t length;
  uint16_t flags;
  uint8_t type;
};
inline constexpr uint16_t kOperKeyDuplicates = 0x1, kOperKeyModifiable = 0x2,
                          kOperKeySegmented = 0x10;
// Creates a file of fixed records with the keys given as segment lists
// (a segment with kOperKeySegmented continues the key).
int32_t operCreateFile(const char* name, uint16_t recordLen, const OperKeySeg* segs, int count,
                       int keys);
