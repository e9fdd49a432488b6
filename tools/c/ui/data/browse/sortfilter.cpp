/*
 * Holds a browser's conditions in an array ordered by key and makes the file apply them while
 * records are fetched. Each change to the array goes through sfInstallFilter, which puts the
 * condition test on the file or takes it off again. The test has only the file to go by, so it
 * finds its browser through the file's owner slot, which activation sets and the last deactivation
 * restores. Loading creates the state that most of the other calls need; without it they do
 * nothing or answer false or null. Saving and parsing turn the column conditions into bytes and
 * back, checking each entry against the present columns.
 */
#include "ui/data/browse/sortfilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/fieldtype.h"
#include "money/fdecimal_t.h"
#include "ui/data/browse/browserows.h"
#include "ui/field/valtypesize.h"

namespace {

SfSettingsHook settingsHook = nullptr;

BtrvFile* fileOf(const BrowsePanel* b) { return b->browse.file; }

BrowsePanel* ownerOf(const BtrvFile* file) {
  return reinterpret_cast<BrowsePanel*>(file->userWord);
}

bool isMoney(int type) {
  return type == FT_DOUBLEM || type == FT_LDMON || type == FT_LDMONR || type == FT_DOUBLER;
}

// These counts must match the lengths of kSfTextOps and kSfValueOps, since an operator is an index
// into those strings.
int opCount(int type) { return sfTextType(type) ? 4 : 6; }

// The computed flag: the browser fills its rows itself and the column's
// value lies outside the file's record buffer.
int computedColumn(const BrowsePanel* b, int column) {
  if (!b->browse.records.onFillRow) return 0;
  const auto* value = static_cast<const uint8_t*>(b->panel.fields[column].value);
  const auto* data = static_cast<const uint8_t*>(fileOf(b)->data);
  // The buffer's end is exclusive: a value at data + bufLen already counts as computed.
  return value < data || value >= data + fileOf(b)->bufLen ? 1 : 0;
}

// Builds the condition and its value in one block, so both are freed together. The value is the
// caller's bytes cut to the column's value length: 10 bytes given for an 8-byte column keep the
// first 8.
FilterCond* makeCondition(BrowsePanel* b, int column, const void* value, int32_t length, int op) {
  const int32_t size = sfValueLength(b, column);
  // The zeroed extra byte ends a text that fills its whole length, and calloc also clears what a
  // shorter value leaves unused.
  auto* block = static_cast<uint8_t*>(std::calloc(1, sizeof(FilterCond) + size + 1));
  if (!block) return nullptr;
  auto* c = new (block) FilterCond{};
  uint8_t* bytes = block + sizeof(FilterCond);
  const PanelField& f = b->panel.fields[column];
  const int type = f.valueType;
  if (value && length > 0) {
    std::memcpy(bytes, value, static_cast<std::size_t>(std::min(length, size)));
  } else if (isMoney(type & kFtCodeMask)) {
    const FDecimal_t zero = fdecZero();
    std::memcpy(bytes, &zero, std::min<std::size_t>(sizeof zero, size));
  }
  c->panel = &b->panel;
  c->column = column;
  c->target = f.value;
  c->value = bytes;
  c->length = size;
  c->type = type;
  c->op = op;
  c->computed = computedColumn(b, column);
  return c;
}

int indexOf(const SortFilterState* s, int32_t key) {
  for (int i = 0; i < s->count; ++i)
    if (s->nodes[i].key == key) return i;
  return -1;
}

// Both ends count here, unlike in sfRemoveRange, where the upper key is left out.
bool anyIn(const SortFilterState* s, int32_t from, int32_t to) {
  for (int i = 0; i < s->count; ++i)
    if (s->nodes[i].key >= from && s->nodes[i].key <= to) return true;
  return false;
}

// Written byte by byte, so neither the machine's byte order nor the odd offsets in a saved entry
// matter: 75 becomes 4B 00 00 00.
void putLE32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getLE32(const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | at[i];
  return v;
}

// Keys -1 and the quick-filter key fall outside the column range, so those conditions are neither
// saved nor restored.
bool shownColumn(const BrowsePanel* b, int32_t key) {
  return key >= 0 && key < b->panel.fieldCount && b->panel.fields[key].width > 0;
}

}  // namespace

SortFilterState* sfState(const BrowsePanel* browser) { return browser->browse.sortFilter; }

int32_t sfQuickKey(const BrowsePanel* browser) { return browser->panel.fieldCount; }

bool sfTextType(int type) {
  const int code = type & kFtCodeMask;
  return code == FT_STRING || code == FT_SNR || code == FT_NUMSTR;
}

const char* sfOperators(int type) { return sfTextType(type) ? kSfTextOps : kSfValueOps; }

// Steps round the operator list: for a value column 5 is followed by 0, and for a text column
// without a match hook 0 is followed by 2.
int sfNextOperator(int type, int op) {
  int next = (op + 1) % opCount(type);
  if (sfTextType(type) && next == 1 && !fltHasMatchHook()) next = 2;
  return next;
}

int sfOperatorOfChar(int type, char c) {
  // strchr also finds the closing zero of a string, which would give an operator one past the
  // last.
  if (c == 0) return -1;
  const char* at = std::strchr(sfOperators(type), c);
  if (!at) return -1;
  const int op = static_cast<int>(at - sfOperators(type));
  return sfTextType(type) && op == 1 && !fltHasMatchHook() ? -1 : op;
}

// The result lies between 1 and 75: a storage size of 8 stays 8, while 0 or 200 becomes 75.
// sfParse compares saved lengths with it, so a change here makes older entries drop out.
int32_t sfValueLength(const BrowsePanel* browser, int column) {
  const PanelField& f = browser->panel.fields[column];
  const int type = f.valueType & kFtCodeMask;
  if (type == FT_STRING || type == FT_SNR) return kSfTextLength;
  const int32_t size = valueTypeSize(f.valueType, f.length);
  return size > kSfTextLength || size <= 0 ? kSfTextLength : size;
}

FilterCond* sfFindCondition(const BrowsePanel* browser, int32_t key) {
  const SortFilterState* s = sfState(browser);
  if (!s) return nullptr;
  const int i = indexOf(s, key);
  return i < 0 ? nullptr : s->nodes[i].condition;
}

bool sfHasConditions(const BrowsePanel* browser) {
  const SortFilterState* s = sfState(browser);
  return s && anyIn(s, 0, sfQuickKey(browser) - 1);
}

bool sfHasQuickFilter(const BrowsePanel* browser) {
  return sfFindCondition(browser, sfQuickKey(browser)) != nullptr;
}

// Takes ownership of the condition only when it answers true. A duplicate key or lack of memory
// leaves the list unchanged and the condition with the caller.
bool sfAddNode(BrowsePanel* browser, int32_t key, SfTest test, FilterCond* condition) {
  SortFilterState* s = sfState(browser);
  if (!s || indexOf(s, key) >= 0) return false;
  if (s->count == s->capacity) {
    const int32_t capacity = s->capacity ? s->capacity * 2 : 8;
    auto* nodes = static_cast<SfNode*>(std::realloc(s->nodes, sizeof(SfNode) * capacity));
    if (!nodes) return false;
    s->nodes = nodes;
    s->capacity = capacity;
  }
  int at = s->count;
  // Larger keys move up one place from the end: adding 2 to 0, 3, 5 shifts 5 and 3 and puts it at
  // index 1.
  while (at > 0 && s->nodes[at - 1].key > key) {
    s->nodes[at] = s->nodes[at - 1];
    --at;
  }
  s->nodes[at] = {key, condition, test};
  ++s->count;
  sfInstallFilter(browser);
  return true;
}

bool sfAddCondition(BrowsePanel* browser, int column, int32_t key, const void* value,
                    int32_t length, int op) {
  if (column < 0 || column >= browser->panel.fieldCount) return false;
  FilterCond* c = makeCondition(browser, column, value, length, op);
  if (!c) return false;
  if (!sfAddNode(browser, key, sfSearchTest, c)) {
    sfFreeCondition(c);
    return false;
  }
  return true;
}

void sfFreeCondition(FilterCond* condition) {
  if (!condition) return;
  // The condition was built by placement new in a calloc'ed block, so it is destroyed by hand and
  // freed, not deleted.
  condition->~FilterCond();
  std::free(condition);
}

FilterCond* sfTakeCondition(BrowsePanel* browser, int32_t key) {
  SortFilterState* s = sfState(browser);
  if (!s) return nullptr;
  const int i = indexOf(s, key);
  if (i < 0) return nullptr;
  FilterCond* c = s->nodes[i].condition;
  std::memmove(s->nodes + i, s->nodes + i + 1, sizeof(SfNode) * (s->count - i - 1));
  --s->count;
  // With the last condition gone, this puts the earlier filter back on the file.
  sfInstallFilter(browser);
  return c;
}

void sfRemoveCondition(BrowsePanel* browser, int32_t key) {
  sfFreeCondition(sfTakeCondition(browser, key));
}

// Removes from up to but not including to. Keys without a condition are passed over, as taking
// them gives null and freeing null does nothing.
void sfRemoveRange(BrowsePanel* browser, int32_t from, int32_t to) {
  for (int32_t key = from; key < to; ++key) sfRemoveCondition(browser, key);
}

bool sfNewCondition(BrowsePanel* browser, int column, int op) {
  if (column < 0 || column >= browser->panel.fieldCount) return false;
  if (sfFindCondition(browser, column)) return false;
  return sfAddCondition(browser, column, column, nullptr, 0, op);
}

int sfSearchTest(BrowsePanel* browser, const FilterCond* condition) {
  // The row is filled before the column's text is made, and both come before the comparison, so
  // that the test sees the current record.
  if (condition->computed && browser->browse.records.onFillRow)
    browser->browse.records.onFillRow(browser);
  if (browser->browse.shown) browseShowValue(browser, condition->column);
  return fltTestValue(condition);
}

int sfConditionTest(BtrvFile* file) {
  BrowsePanel* b = ownerOf(file);
  const SortFilterState* s = b ? sfState(b) : nullptr;
  if (!s) return 0;
  // A result other than 0 rejects the record, so the first test that fails settles it and later
  // ones are not run.
  if (s->userFilter && s->userFilter(file) != 0) return 1;
  for (int i = 0; i < s->count; ++i)
    if (s->nodes[i].test(b, s->nodes[i].condition) != 0) return 1;
  return 0;
}

BtrvFile* sfInstallFilter(BrowsePanel* browser) {
  BtrvFile* file = fileOf(browser);
  SortFilterState* s = sfState(browser);
  if (!s || !file) return file;
  // A filter other than the condition test is taken over as the one to ask first. Without this
  // check a second call would store the condition test as userFilter, and it would then call
  // itself without end.
  if (file->filter != sfConditionTest) s->userFilter = file->filter;
  // Column, quick-filter and columnless conditions all count here, so any one of them keeps the
  // test installed.
  file->filter = anyIn(s, kSfNoColumn, sfQuickKey(browser)) ? sfConditionTest : s->userFilter;
  return file;
}

void sfActivate(BrowsePanel* browser) {
  SortFilterState* s = sfState(browser);
  BtrvFile* file = fileOf(browser);
  if (!s || !file) return;
  // Only the step from 0 to 1 touches the file. After sfLoad has activated, a loop raises the
  // count to 2 and its end lowers it to 1, leaving owner and filter in place.
  if (++s->activeCount != 1) return;
  s->prevOwner = ownerOf(file);
  s->prevFilter = file->filter;
  file->userWord = reinterpret_cast<intptr_t>(browser);
  sfInstallFilter(browser);
}

void sfDeactivate(BrowsePanel* browser) {
  SortFilterState* s = sfState(browser);
  BtrvFile* file = fileOf(browser);
  if (!s || !file || s->activeCount <= 0) return;
  if (--s->activeCount != 0) return;
  file->userWord = reinterpret_cast<intptr_t>(s->prevOwner);
  // A filter taken over by sfInstallFilter wins over the one found at the first activation.
  file->filter = s->userFilter ? s->userFilter : s->prevFilter;
}

void sfLoopBegin(BrowsePanel* browser) {
  // The flag is set before activation and cleared after deactivation, so it covers the whole time
  // the loop holds the file.
  if (SortFilterState* s = sfState(browser)) s->inLoop = 1;
  sfActivate(browser);
}

void sfLoopEnd(BrowsePanel* browser) {
  sfDeactivate(browser);
  if (SortFilterState* s = sfState(browser)) s->inLoop = 0;
}

bool sfLoad(BrowsePanel* browser) {
  BrowseExt& e = browser->browse;
  if (!e.sortFilter) {
    e.sortFilter = new (std::nothrow) SortFilterState{};
    if (!e.sortFilter) return false;
  }
  if (settingsHook) {
    auto* buffer = static_cast<uint8_t*>(std::malloc(kSfSavedMax));
    int32_t size = kSfSavedMax;
    // Saved conditions are optional: without a buffer, a stored block or a successful parse, the
    // browser still gets its state.
    if (buffer && settingsHook(&browser->panel, buffer, &size, kSettingsFilterLoad) != 0)
      sfParse(std::min(size, kSfSavedMax), buffer, browser);
    std::free(buffer);
  }
  const BrowsePanel* owner = e.file ? ownerOf(e.file) : nullptr;
  const SortFilterState* other = owner && owner != browser ? sfState(owner) : nullptr;
  // A browser prepared inside another's loop takes the file over at once. When the owner is
  // outside its loop, this one leaves the file alone and is activated by its own sfLoopBegin.
  if (!other || other->inLoop) sfActivate(browser);
  return true;
}

void sfFree(BrowsePanel* browser) {
  SortFilterState* s = sfState(browser);
  if (!s) return;
  for (int i = 0; i < s->count; ++i) sfFreeCondition(s->nodes[i].condition);
  // The count drops to 0 before the filter is taken off the file, so the condition test can no
  // longer reach a freed condition.
  s->count = 0;
  browser->list.markedColumn = 0;
  std::free(s->extraText);
  std::free(s->filterText);
  if (s->activeCount > 0) {
    // However deep the activations are nested, setting the count to 1 makes this one call restore
    // the file.
    s->activeCount = 1;
    sfDeactivate(browser);
  }
  std::free(s->nodes);
  delete s;
  browser->browse.sortFilter = nullptr;
}

bool sfSetText(BrowsePanel* browser, const char* text) {
  SortFilterState* s = sfState(browser);
  if (!s) return false;
  char* copy = nullptr;
  // The copy is made before the old text is freed, so a failure keeps the old text and the caller
  // may even pass the stored text itself. Null clears it.
  if (text && !(copy = strdup(text))) return false;
  std::free(s->filterText);
  s->filterText = copy;
  return true;
}

// Measures first, then writes. Conditions of 8 and 75 value bytes take 41 and 108 bytes, 149 in
// all. On failure *out is null and *size 0.
bool sfSerialize(const BrowsePanel* browser, uint8_t** out, int32_t* size) {
  *out = nullptr;
  *size = 0;
  const SortFilterState* s = sfState(browser);
  // Summed in 64 bits so that the limit check below sees the true total.
  int64_t total = 0;
  for (int i = 0; s && i < s->count; ++i)
    if (shownColumn(browser, s->nodes[i].key))
      total += kSfEntryHead + s->nodes[i].condition->length;
  if (total > INT32_MAX) return false;
  auto* bytes = static_cast<uint8_t*>(std::calloc(1, std::max<std::size_t>(total, 1)));
  if (!bytes) return false;
  uint8_t* at = bytes;
  for (int i = 0; s && i < s->count; ++i) {
    if (!shownColumn(browser, s->nodes[i].key)) continue;
    const FilterCond& c = *s->nodes[i].condition;
    at[0] = static_cast<uint8_t>(s->nodes[i].key);
    const uint32_t words[8] = {0,
                               static_cast<uint32_t>(c.column),
                               0,
                               0,
                               static_cast<uint32_t>(c.length),
                               static_cast<uint32_t>(c.type),
                               static_cast<uint32_t>(c.op),
                               static_cast<uint32_t>(c.computed)};
    // The words start at byte 1, so the length, word 4, lies at bytes 17 to 20.
    for (int w = 0; w < 8; ++w) putLE32(at + 1 + 4 * w, words[w]);
    std::memcpy(at + kSfEntryHead, c.value, static_cast<std::size_t>(c.length));
    at += kSfEntryHead + c.length;
  }
  *out = bytes;
  *size = static_cast<int32_t>(std::max<int64_t>(total, 1));
  return true;
}

// Answers false only without a state or when memory runs out, and in the latter case the entries
// already added stay. A cut-off entry ends the reading but still answers true.
bool sfParse(int32_t size, const uint8_t* bytes, BrowsePanel* browser) {
  if (!sfState(browser)) return false;
  // The range stops before the quick-filter key, so a quick filter survives. The single 0 byte of
  // an empty save is shorter than an entry head and thus leaves no column conditions.
  sfRemoveRange(browser, 0, sfQuickKey(browser));
  if (!bytes || size <= 0) return true;
  const int64_t end = size;
  for (int64_t at = 0; at + kSfEntryHead <= end;) {
    const uint8_t* entry = bytes + at;
    const int column = entry[0];
    uint32_t words[8];
    for (int w = 0; w < 8; ++w) words[w] = getLE32(entry + 1 + 4 * w);
    // Widened to 64 bits, so a huge saved length cannot wrap round in the end check.
    const int64_t length = words[4];
    if (at + kSfEntryHead + length > end) break;
    // The position moves on before the checks, so a dropped entry does not stop the ones after it.
    at += kSfEntryHead + length;
    // Of two entries for one column the first is kept.
    if (!shownColumn(browser, column) || sfFindCondition(browser, column)) continue;
    const PanelField& f = browser->panel.fields[column];
    const int32_t type = static_cast<int32_t>(words[5]), op = static_cast<int32_t>(words[6]);
    // The operator is compared unsigned, which also rejects negative values.
    if (words[1] != static_cast<uint32_t>(column) || length != sfValueLength(browser, column) ||
        type != f.valueType || static_cast<int32_t>(words[7]) != computedColumn(browser, column) ||
        words[6] >= static_cast<uint32_t>(opCount(type)))
      continue;
    if (!sfAddCondition(browser, column, column, entry + kSfEntryHead, static_cast<int32_t>(length),
                        op))
      return false;
  }
  return true;
}

void sfShowIndicator(BrowsePanel* browser) {
  // A quick filter alone does not light the indicator, as only column conditions are asked for.
  uint16_t& state = browser->list.listState;
  state = static_cast<uint16_t>(sfHasConditions(browser) ? state | kListStateIndicator
                                                         : state & ~kListStateIndicator);
}

// Returns the former hook so that a caller can put it back.
SfSettingsHook sfSetSettingsHook(SfSettingsHook hook) {
  const SfSettingsHook old = settingsHook;
  settingsHook = hook;
  return old;
}

SfSettingsHook sfSettingsHook() { return settingsHook; }
