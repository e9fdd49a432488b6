#include "ui/data/browse/browsefresh.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

struct BrowseFresh {
  struct Record {
    int32_t position;
    std::vector<uint8_t> bytes;  // keeps its room from step to step
  };
  bool open = false;
  std::size_t used = 0;
  std::vector<Record> records;
};

namespace {

// A step keeps the rows it fetched and those its refill read: twice the
// screen and the spare entry is room enough, and bounds what a step holds.
std::size_t capacity(const BrowsePanel* b) {
  return 2 * (static_cast<std::size_t>(std::max<int>(b->list.rows, 1)) + 1);
}

BrowseFresh::Record* find(BrowseFresh* f, int32_t position) {
  for (std::size_t i = 0; i < f->used; ++i)
    if (f->records[i].position == position) return &f->records[i];
  return nullptr;
}

}  // namespace

void browseFreshOpen(BrowsePanel* browser) {
  BrowseExt& e = browser->browse;
  if (!e.fresh && e.positions) e.fresh = new (std::nothrow) BrowseFresh;
  if (!e.fresh) return;
  e.fresh->used = 0;
  e.fresh->open = true;
}

bool browseFreshIsOpen(const BrowsePanel* browser) {
  return browser->browse.fresh && browser->browse.fresh->open;
}

void browseFreshClose(BrowsePanel* browser) {
  BrowseFresh* f = browser->browse.fresh;
  if (!f) return;
  f->used = 0;
  f->open = false;
}

void browseFreshKeep(BrowsePanel* browser, int32_t position) {
  BrowseFresh* f = browser->browse.fresh;
  if (!f || !f->open || position == 0) return;
  const BtrvFile* file = browser->browse.file;
  BrowseFresh::Record* r = find(f, position);
  try {
    if (!r) {
      if (f->used >= capacity(browser)) return;
      if (f->used == f->records.size()) f->records.emplace_back();
      r = &f->records[f->used];
      r->position = 0;
      ++f->used;
    }
    const auto* data = static_cast<const uint8_t*>(file->data);
    r->bytes.assign(data, data + std::min(file->dataLen, file->bufLen));
    r->position = position;
  } catch (const std::bad_alloc&) {
    // Not kept: the row is read from the file when it is drawn.
    if (r) r->position = 0;
  }
}

bool browseFreshTake(BrowsePanel* browser, int32_t position) {
  BrowseFresh* f = browser->browse.fresh;
  if (!f || !f->open || position == 0) return false;
  const BrowseFresh::Record* r = find(f, position);
  if (!r) return false;
  BtrvFile* file = browser->browse.file;
  if (!r->bytes.empty()) std::memcpy(file->data, r->bytes.data(), r->bytes.size());
  file->dataLen = static_cast<uint32_t>(r->bytes.size());
  return true;
}

void browseFreshFree(BrowsePanel* browser) {
  delete browser->browse.fresh;
  browser->browse.fresh = nullptr;
}
