/*
 * Runs a browser once as a chooser: it lends a key procedure where none is set, switches marking
 * off, then puts both back and copies out the chosen record.
 */
#include "ui/data/browse/pickrecord.h"

#include <algorithm>
#include <cstring>

#include "ui/con/keycodes.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/browserun.h"

namespace {

constexpr int kKeyF8 = 322, kKeyF9 = 323;

int pickProc(Panel* rowPanel, int key) {
  switch (key) {
    case kKeyEnter:
      return -kKeyEnter;
    case kKeyEsc:
      return -kKeyEsc;
    case kKeyF8:
    case kKeyF9:
      return 0;
    default:
      return browseKeyProc(rowPanel, key);
  }
}

}  // namespace

int browsePickRecord(BrowsePanel* browser, int x, int y, int rows, void* out) {
  BrowseExt& e = browser->browse;
  const PanelProc before = e.userProc;
  if (!e.userProc) e.userProc = pickProc;
  browseSetGeometry(browser, x, y, rows);
  // A marking is made when there is none, so that there is a disabled flag to set.
  if (!e.marking && browseMarkingNewDefault(&e.marking) != 0) {
    e.userProc = before;
    return 1;
  }
  const uint32_t wasDisabled = e.marking->disabled;
  e.marking->disabled = 1;
  const int result = browseRun(browser);
  if (e.marking) e.marking->disabled = wasDisabled;
  e.userProc = before;
  // A browser's own procedure must also end with -13 for a choice to count.
  if (result != -kKeyEnter) return 1;
  if (out) std::memcpy(out, e.file->data, std::min(e.file->dataLen, e.file->bufLen));
  return 0;
}
