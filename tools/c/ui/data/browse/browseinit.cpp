// Installing a browser's procedure, texts, file, record panels, callbacks
// and column values after its creation.
#include "ui/data/browse/browserun.h"

void browseInit(BrowsePanel* browser, const BrowseSetup& setup, void* const* values,
                int valueCount) {
  if (!browser) return;
  Panel& p = browser->panel;
  BrowseExt& b = browser->browse;
  p.proc = browseProc;
  b.userProc = setup.userProc;
  p.userData = setup.userData;
  if (setup.statusText) p.statusText = setup.statusText;
  if (setup.title) p.title = setup.title;
  if (setup.file) b.file = setup.file;
  b.records = setup.records;
  for (int c = 0; values && c < valueCount && c < p.fieldCount; ++c) {
    if (!values[c]) continue;
    PanelField& f = p.fields[c];
    // A column shown through a text of its own keeps that text as its
    // value: the new pointer is the value the text is made from.
    if (b.shown && b.shown[c].text && f.value == b.shown[c].text)
      b.shown[c].value = values[c];
    else
      f.value = values[c];
  }
}
