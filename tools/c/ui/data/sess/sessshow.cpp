// The list of the registered users: the browser "SHOWREG" of the tools
// resource library over the registry.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fieldtype.h"
#include "money/cp866lit.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/browse/browserun.h"
#include "ui/data/sess/sessreg.h"
#include "ui/data/sess/sessstation.h"
#include "ui/field/valtotext.h"
#include "ui/run/panelfocus.h"
#include "ui/tools/toolsreslib.h"

namespace {

constexpr int kKeyF8 = 322;
constexpr int kKeyF9 = 323;
constexpr auto kYou = cp866Lit("Вы");

// The columns of the row being drawn, as texts.
char numberText[8];
char dateText[16];
char timeText[16];
char macText[kSessMacTextSize];
char application[sizeof SessRecord::application + 1];
char marker[8];

// The converted text is heap memory that is freed here. A null result becomes an empty column, and
// a text too long for the column is cut.
void putText(char* out, std::size_t size, const void* value, int type) {
  char* text = valToText(value, 0, 0, type, nullptr, 0, 0);
  std::snprintf(out, size, "%s", text ? text : "");
  std::free(text);
}

// userData carries the address of the number, not the number itself.
int32_t ownOf(const BrowsePanel* browser) {
  return *reinterpret_cast<const int32_t*>(browser->panel.userData);
}

void fillRow(BrowsePanel* browser) {
  const auto* r = static_cast<const SessRecord*>(browser->browse.file->data);
  putText(numberText, sizeof numberText, &r->number, FT_INT16);
  putText(dateText, sizeof dateText, &r->date, FT_DATE);
  putText(timeText, sizeof timeText, &r->time, FT_TIME);
  // The stored name may fill its field without a terminator, so the buffer is one byte longer and
  // is closed explicitly.
  std::memcpy(application, r->application, sizeof r->application);
  application[sizeof r->application] = 0;
  // An all-zero MAC address is shown as an empty column instead of a row of zeros.
  const bool zero = std::all_of(r->mac, r->mac + sizeof r->mac, [](uint8_t b) { return b == 0; });
  if (zero)
    macText[0] = 0;
  else
    sessMacFormat(macText, r->mac, 0);
  std::strcpy(marker, r->number == ownOf(browser) ? kYou.data() : "");
}

int keys(Panel* rowPanel, int key) {
  BrowsePanel* browser = browseOf(&scrollOfRow(rowPanel)->panel);
  switch (key) {
    // These two keys end here and never reach browseKeyProc.
    case kKeyF8:
    case kKeyF9:
      return 0;
    case kKeyPgUp:
    case kKeyPgDn:
    case kKeyCtrlPgDn:
    case kKeyCtrlPgUp:
      // The clean-up and the restoring of the record come before the paging itself, which
      // browseKeyProc does after the break.
      sessCleanDead(ownOf(browser));
      browseRestoreRecord(browser);
      break;
    case kProcLoopStart:
      // The rows were read before the loop began: read them again.
      sessCleanDead(ownOf(browser));
      browseRequestRefresh(browser, 5);
      browseFillRows(browser);
      break;
    default:
      break;
  }
  return browseKeyProc(rowPanel, key);
}

}  // namespace

int sessShowRegistry(int32_t own) {
  // Without the registry, the library or the panel nothing is shown, and the answer is 0 just the
  // same.
  if (!sessRegistryFile) return 0;
  ResLib* library = toolsResLib();
  if (!library) return 0;
  BrowsePanel* browser = browseLoadPanel(library, "SHOWREG");
  if (!browser) return 0;
  // Static, so that the address handed over as userData does not depend on this call's stack; each
  // call overwrites the value.
  static int32_t shownOwn;
  shownOwn = own;
  BrowseSetup setup{};
  setup.userProc = keys;
  setup.userData = reinterpret_cast<intptr_t>(&shownOwn);
  setup.file = sessRegistryFile;
  setup.records.onFillRow = fillRow;
  // The browser is given the addresses of the buffers that fillRow rewrites for each row. The
  // count passed to browseInit has to follow this array.
  void* const values[] = {numberText, dateText, timeText, macText, application, marker};
  browseInit(browser, setup, values, 6);
  browseDisableMarking(browser);
  browseRun(browser);
  browseFree(browser);
  return 0;
}

int sessShowOwnRegistry() { return sessShowRegistry(sessOwnNumber); }
