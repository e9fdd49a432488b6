// The browser's sort and filter state: the conditions that restrict its
// list, installed as the file's skip filter so that every fetch skips the
// records they reject, and their saved form.
//
// Conditions are kept by key, at most one per key, ordered by key: 0 ..
// column count - 1 a condition set on that column in the filter panel,
// the column count itself the quick filter, -1 a condition on no column.
// sfHasConditions counts only the column conditions.  Every node's test is
// the browser's search test (sfSearchTest: the row rendered first for a
// computed column, a display-only text made again from the record, then
// fltTestValue).
//
// The condition test (sfConditionTest), installed as the file's filter,
// takes its browser from the file's owner slot (userWord); without one the
// record passes.  A filter that stood on the file before (userFilter) is
// asked first; then every condition must hold.
//
// Activation nests: the first sfActivate keeps the file's owner and filter
// and makes the browser its owner; the last sfDeactivate puts the owner
// back and leaves the file with userFilter (prevFilter when none was
// kept).  sfLoad (at preparation) makes the state, loads the saved filter
// through the settings hook (kind 100, at most kSfSavedMax bytes) and
// activates, unless another browser owns the file and is outside its loop.
// sfLoopBegin / sfLoopEnd bracket the browser's loop; sfFree ends it all.
//
// Saved form: per condition of a shown column, in column order, 33 + L
// bytes: the column index (u8), eight little-endian 32-bit words (browser,
// column, target, value, L, type, operator, computed flag; the three
// address words are written 0 and ignored on reading) and L value bytes.
// No conditions: one 0 byte.  sfParse replaces the column conditions with
// the entries that still fit the browser (index, width, length, type,
// computed flag and operator); the rest are dropped without a word.
#pragma once

#include <cstdint>

#include "btrv/btrvfile.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/data/filter/filtercond.h"
#include "ui/scroll/scrollsettings.h"

typedef int (*SfTest)(BrowsePanel* browser, const FilterCond* condition);  // 0 holds
typedef ScrollSettingsHook SfSettingsHook;

struct SfNode {
  int32_t key;
  FilterCond* condition;  // owned: one block with its value behind it
  SfTest test;
};

struct SortFilterState {
  SfNode* nodes;  // ordered by key
  int32_t count, capacity;
  int32_t activeCount;
  uint8_t inLoop;
  char* extraText;
  char* filterText;
  BrowsePanel* prevOwner;
  BtrvFileTest prevFilter;
  BtrvFileTest userFilter;
};

inline constexpr int32_t kSfNoColumn = -1;
inline constexpr int32_t kSfSavedMax = 16384;
inline constexpr int32_t kSfEntryHead = 33;
inline constexpr int32_t kSfTextLength = 75;
inline constexpr int kSettingsFilterLoad = 100, kSettingsFilterSave = 101;

// The operator characters of text columns and of the others.
inline constexpr char kSfTextOps[] = "%*=!";
inline constexpr char kSfValueOps[] = "=!<>{}";

SortFilterState* sfState(const BrowsePanel* browser);
int32_t sfQuickKey(const BrowsePanel* browser);
bool sfTextType(int type);
// The operators of a column's type as characters, and the one after op
// that Space steps to ("*" only while the match hook is set).
const char* sfOperators(int type);
int sfNextOperator(int type, int op);
// The operator of a character typed on a column of that type, or -1.
int sfOperatorOfChar(int type, char c);

FilterCond* sfFindCondition(const BrowsePanel* browser, int32_t key);
bool sfHasConditions(const BrowsePanel* browser);
bool sfHasQuickFilter(const BrowsePanel* browser);
bool sfAddNode(BrowsePanel* browser, int32_t key, SfTest test, FilterCond* condition);
// A condition on column (key: the column, the quick-filter key or -1) with
// a copy of length value bytes (zeros past them up to the column's length).
bool sfAddCondition(BrowsePanel* browser, int column, int32_t key, const void* value,
                    int32_t length, int op = 0);
// The condition of the key out of the list, now the caller's; free it
// with sfFreeCondition.
FilterCond* sfTakeCondition(BrowsePanel* browser, int32_t key);
void sfFreeCondition(FilterCond* condition);
void sfRemoveCondition(BrowsePanel* browser, int32_t key);
void sfRemoveRange(BrowsePanel* browser, int32_t from, int32_t to);
// A new condition with an empty value (a zero amount for money columns)
// on a candidate column that has none.
bool sfNewCondition(BrowsePanel* browser, int column, int op);
// The value length of a condition on the column: the type's storage size,
// kSfTextLength for texts and above it.
int32_t sfValueLength(const BrowsePanel* browser, int column);

int sfSearchTest(BrowsePanel* browser, const FilterCond* condition);
int sfConditionTest(BtrvFile* file);
BtrvFile* sfInstallFilter(BrowsePanel* browser);
void sfActivate(BrowsePanel* browser);
void sfDeactivate(BrowsePanel* browser);
void sfLoopBegin(BrowsePanel* browser);
void sfLoopEnd(BrowsePanel* browser);
bool sfLoad(BrowsePanel* browser);
void sfFree(BrowsePanel* browser);
bool sfSetText(BrowsePanel* browser, const char* text);
// The list's filter indicator (" Ф ") on while column conditions are set.
void sfShowIndicator(BrowsePanel* browser);

// *out a malloc'ed block of *size bytes (free it with std::free).
bool sfSerialize(const BrowsePanel* browser, uint8_t** out, int32_t* size);
bool sfParse(int32_t size, const uint8_t* bytes, BrowsePanel* browser);

SfSettingsHook sfSetSettingsHook(SfSettingsHook hook);
SfSettingsHook sfSettingsHook();
