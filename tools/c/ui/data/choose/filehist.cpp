/*
 * Keeps one list of chosen files in memory, sorted newest first, between fileHistOpen, which loads
 * it, and fileHistClose, which writes it back. Adding a name, loading and picking all work on this
 * shared list, and insertSorted keeps its order. For picking, the records are copied into a
 * temporary memory file that the browser runs over, so the list itself is not changed by it.
 */
#include "ui/data/choose/filehist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "appdata/appdata.h"
#include "btrv/btrvcall.h"
#include "mdb/bmdb.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/data/browse/browserun.h"
#include "ui/data/browse/pickrecord.h"
#include "ui/tools/toolsreslib.h"
#include "ui/tools/termapp.h"
#include "ui/tools/toolsini.h"

namespace {

constexpr char kTitle[] = "File History Application Data File.";
constexpr char kNotice[] = "Files chosen in the console file chooser.";
constexpr char kFileName[] = "filehist.dat";
// The header adds up as 4 bytes of signature and two texts of 51, which puts the version at 106,
// the record size at 108, the count at 112 and the first record at 116.
constexpr std::size_t kHeader = 116, kTextField = 51;
constexpr uint16_t kVersion = 1;
constexpr int32_t kDefaultMost = 10, kLargestMost = 100;

// The one history of the process. Pointers and indexes into records hold only until the next
// insertion, removal or clearing.
struct History {
  bool open = false;
  int32_t most = kDefaultMost;
  std::vector<FileHistRec> records;  // newest first
} history;

// Packs the parts so that comparing numbers compares dates: 5 March 2024 becomes 0x07E80305. The
// year must stay on top and the month and day within a byte each.
uint32_t dateKey(const DateRec& d) { return uint32_t{d.year} << 16 | d.month << 8 | d.day; }
uint32_t timeKey(const TimeRec& t) {
  return uint32_t{t.hour} << 24 | t.min << 16 | t.sec << 8 | t.hund;
}
// Newer first; equal ones keep their order.
bool newer(const FileHistRec& a, const FileHistRec& b) {
  if (dateKey(a.date) != dateKey(b.date)) return dateKey(a.date) > dateKey(b.date);
  return timeKey(a.time) > timeKey(b.time);
}

// A record chosen now goes before those of the same second; one loaded
// keeps its place in the file.
void insertSorted(const FileHistRec& rec, bool chosen) {
  auto& list = history.records;
  // With 12:00:05 and 12:00:03 in the list, another 12:00:05 goes to index 0 when chosen now and
  // to index 1 when loaded. Using one bound for both would reverse records of equal time at each
  // load or put a new choice behind an older one.
  auto at = chosen ? std::lower_bound(list.begin(), list.end(), rec, newer)
                   : std::upper_bound(list.begin(), list.end(), rec, newer);
  list.insert(at, rec);
}

// Writes as many bytes as T has, in the machine's byte order, so callers cast to the exact width
// of the field. The string must already be long enough.
template <class T>
void put(std::string& out, std::size_t at, T v) {
  std::memcpy(out.data() + at, &v, sizeof v);
}
// Copies instead of casting the pointer, so the offset needs no alignment. The caller checks the
// block's length first.
template <class T>
T get(const unsigned char* p, std::size_t at) {
  T v;
  std::memcpy(&v, p + at, sizeof v);
  return v;
}

int32_t mostFromSettings() {
  const int32_t most = toolsSettings().maxFileHistorySize;
  return most >= 1 && most <= kLargestMost ? most : kDefaultMost;
}

}  // namespace

int fileHistOpen() {
  if (history.open || !toolsSettings().useFileHistory) return -1;
  history.most = mostFromSettings();
  history.records.clear();
  history.open = true;
  char name[appPathMax];
  // The answer is not passed on: without a readable file the history starts empty and is still
  // open.
  if (fileHistFileName(name, sizeof name) == 0) fileHistLoad(name);
  return 0;
}

void fileHistClose() {
  char name[appPathMax];
  // Saving must come before the records are cleared. A history that was not open is not written,
  // so an unused one cannot replace the file with an empty list.
  if (history.open && fileHistFileName(name, sizeof name) == 0) fileHistSave(name);
  history.records.clear();
  history.open = false;
}

bool fileHistFind(const char* name) {
  return name && std::any_of(history.records.begin(), history.records.end(),
                             [&](const FileHistRec& r) { return std::strcmp(r.file, name) == 0; });
}

int32_t fileHistAdd(const DateRec* date, const TimeRec* time, const char* name) {
  // A name of 260 bytes or more is refused, which leaves room for the NUL that strcpy writes
  // below.
  if (!history.open || !name || !*name || std::strlen(name) >= sizeof(FileHistRec::file))
    return -1;
  // Zeroed first, because the whole record goes to the file, including the bytes after the name.
  FileHistRec rec{};
  if (date)
    rec.date = *date;
  else
    dateToday(&rec.date);
  if (time) {
    rec.time = *time;
  } else {
    timeNow(&rec.time);
    // The current time counts in whole seconds, so two choices within one second tie and
    // insertSorted puts the later one first.
    rec.time.hund = 0;
  }
  std::strcpy(rec.file, name);
  auto& list = history.records;
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const FileHistRec& r) { return std::strcmp(r.file, name) == 0; });
  if (found != list.end()) {
    // The record is taken out and inserted anew since its new date changes its place. The count
    // stays the same, so this path needs no check of the maximum.
    list.erase(found);
    insertSorted(rec, true);
    return 0;
  }
  // With a maximum of 10 and 10 records, one is dropped and the new name fits. With 30 loaded, 29
  // remain, the name is not added and the answer is still 0.
  if (static_cast<int32_t>(list.size()) >= history.most) {
    list.pop_back();
    if (static_cast<int32_t>(list.size()) >= history.most) return 0;
  }
  insertSorted(rec, true);
  return 0;
}

int32_t fileHistCount() { return static_cast<int32_t>(history.records.size()); }

// The pointer leads into the list itself and must not be kept across fileHistAdd, fileHistLoad or
// fileHistClose.
const FileHistRec* fileHistRecord(int32_t index) {
  if (index < 0 || index >= fileHistCount()) return nullptr;
  return &history.records[static_cast<std::size_t>(index)];
}

int fileHistFileName(char* out, std::size_t size) {
  char folder[appPathMax];
  const char* app = toolsTermAppName();
  const char* made = app && *app ? appDataDir(folder, app, nullptr) : appCompanyDir(folder, nullptr);
  if (!made) return -1;
  const std::string name = std::string(folder) + "/" + kFileName;
  if (name.size() >= size) return -1;
  std::memcpy(out, name.c_str(), name.size() + 1);
  return 0;
}

int fileHistSave(const char* file) {
  const auto count = static_cast<uint32_t>(history.records.size());
  // The whole image is built first and goes out in a single write. Zero filling also pads the two
  // texts.
  std::string out(kHeader + sizeof(FileHistRec) * count, '\0');
  put(out, 0, kFileHistSignature);
  std::memcpy(out.data() + 4, kTitle, sizeof kTitle);
  std::memcpy(out.data() + 4 + kTextField, kNotice, sizeof kNotice);
  put(out, 106, kVersion);
  put(out, 108, static_cast<uint32_t>(sizeof(FileHistRec)));
  put(out, 112, count);
  if (count) std::memcpy(out.data() + kHeader, history.records.data(), sizeof(FileHistRec) * count);
  return fileWriteLocked(file, out.data(), static_cast<int32_t>(out.size())) == 0 ? 0 : -1;
}

// Adds to the records already there without clearing them; fileHistOpen empties the list
// beforehand.
int fileHistLoad(const char* file) {
  void* block = nullptr;
  int32_t size = 0;
  if (fileReadLocked(file, &block, &size) != 0) return -1;
  const auto* p = static_cast<const unsigned char*>(block);
  const auto n = static_cast<std::size_t>(size);
  int answer = -1;
  // The length test must stand first, since the fields after it are read straight from the block.
  if (n >= kHeader && get<uint32_t>(p, 0) == kFileHistSignature && get<uint16_t>(p, 106) == kVersion &&
      get<uint32_t>(p, 108) == sizeof(FileHistRec)) {
    const uint64_t count = get<uint32_t>(p, 112);
    // Dividing avoids an overflow that multiplying a damaged count could cause. A file of 652
    // bytes holds (652 - 116) / 268 = 2 records, so a count of 3 is refused; extra bytes at the
    // end do no harm.
    if ((n - kHeader) / sizeof(FileHistRec) >= count) {
      const uint64_t taken = std::min<uint64_t>(count, kFileHistMostLoaded);
      for (uint64_t i = 0; i < taken; ++i) {
        FileHistRec rec;
        std::memcpy(&rec, p + kHeader + i * sizeof rec, sizeof rec);
        rec.file[sizeof rec.file - 1] = '\0';
        // Records without a name are skipped and do not change the answer. Sorting on insertion
        // puts a file in the wrong order right.
        if (rec.file[0]) insertSorted(rec, false);
      }
      answer = taken == count ? 0 : 1;
    }
  }
  std::free(block);
  return answer;
}

namespace {

// Shared by fillHistRow, which writes it for the current record, and the browser's only column,
// which is given its address in fileHistPick.
char pickedFileText[sizeof(FileHistRec::file)];

void fillHistRow(BrowsePanel* browser) {
  const auto* rec = static_cast<const FileHistRec*>(browser->browse.file->data);
  std::memcpy(pickedFileText, rec->file, sizeof pickedFileText);
  pickedFileText[sizeof pickedFileText - 1] = 0;
}

// A memory file of the records, key 0 by date and time, newest first.
BtrvFile* historyMemFile() {
  MdbTemplate* t = mdbTemplateNew(sizeof(FileHistRec));
  if (!t) return nullptr;
  MdbKey* key = nullptr;
  if (mdbTemplateAddField(t, "Date", kMdbTypeDate, sizeof(DateRec), 0) != 0 ||
      mdbTemplateAddField(t, "Time", kMdbTypeTime, sizeof(TimeRec), sizeof(DateRec)) != 0 ||
      mdbTemplateAddField(t, "File", kMdbTypeString, sizeof(FileHistRec::file),
                          offsetof(FileHistRec, file)) != 0 ||
      !(key = mdbTemplateAddKey(t, 0)) || mdbTemplateAddSegment(key, 0, kMdbSegDescending) != 0 ||
      mdbTemplateAddSegment(key, 1, kMdbSegDescending) != 0) {
    mdbTemplateFree(t);
    return nullptr;
  }
  BtrvFile* mem = nullptr;
  if (btrvCreateMemFile(&mem, t, "filehist") != 0 || !mem) {
    mdbTemplateFree(t);
    return nullptr;
  }
  // From here the template belongs to the memory file's recordset, so the failure path below
  // closes the file and no longer frees the template itself.
  mdbSetOwnsTemplate(btrvMemFileRecordset(mem), true);
  for (const FileHistRec& rec : history.records) {
    std::memcpy(mem->data, &rec, sizeof rec);
    mem->dataLen = sizeof rec;
    if (btrvDoOp(mem, kBtrvOpInsert) != 0) {
      btrvClose(&mem);
      return nullptr;
    }
  }
  return mem;
}

}  // namespace

namespace {

// The list's edges: a positive value replaces one; a right or bottom edge
// not given follows its left or top edge, keeping the size.  The rows fill
// the inside, the column its width.
void placeHistList(BrowsePanel* browser, int x1, int y1, int x2, int y2) {
  Panel& p = browser->panel;
  const int left = x1 > 0 ? x1 : p.x1, top = y1 > 0 ? y1 : p.y1;
  // A list from column 10 to 50 given only x1 = 5 ends at 50 + (5 - 10) = 45 and so stays as wide
  // as before.
  const int right = x2 > 0 ? x2 : p.x2 + (left - p.x1);
  const int bottom = y2 > 0 ? y2 : p.y2 + (top - p.y1);
  // Without at least one row and column inside the frame, the panel stays as it was loaded.
  if (right - left < 2 || bottom - top < 2) return;
  p.x1 = static_cast<int16_t>(left), p.y1 = static_cast<int16_t>(top);
  p.x2 = static_cast<int16_t>(right), p.y2 = static_cast<int16_t>(bottom);
  ScrollExt& l = browser->list;
  l.rowX = 1, l.rowY = 1, l.rowHeight = 1;
  l.rowWidth = static_cast<int16_t>(right - left - 1);
  l.rows = bottom - top - 1;
  if (p.fieldCount > 0) p.fields[0].width = l.rowWidth;
}

}  // namespace

int fileHistPick(int x1, int y1, int x2, int y2, char* out) {
  constexpr int kEnter = 13, kEsc = 27;
  if (!history.open) return kEsc;
  ResLib* library = toolsResLib();
  BrowsePanel* browser = library ? browseLoadPanel(library, "S_FHIST") : nullptr;
  if (!browser) return kEsc;
  BtrvFile* mem = historyMemFile();
  if (!mem) {
    browseFree(browser);
    return kEsc;
  }
  BrowseSetup setup{};
  setup.file = mem;
  setup.records.onFillRow = fillHistRow;
  void* const values[] = {pickedFileText};
  browseInit(browser, setup, values, 1);
  FileHistRec picked{};
  placeHistList(browser, x1, y1, x2, y2);
  const bool chosen = browsePickRecord(browser, -2, 0, 0, &picked) == 0;
  // The browser goes before the memory file it runs over. The choice survives both, as picked is a
  // copy.
  browseFree(browser);
  btrvClose(&mem);
  if (chosen && out) std::memcpy(out, picked.file, sizeof picked.file);
  return chosen ? kEnter : kEsc;
}
