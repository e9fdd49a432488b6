/*
 * Reads menu records from a resource library and turns them into a menu with its own bar, a
 * panel's menu line, an attached menu or an exported text. Each path first fetches the raw bytes
 * with their content version; the export passes these on, the others decode them into a
 * LoadedMenu. That menu belongs to the caller until a panel takes it over.
 */
#include "ui/menu/menuload.h"

#include <vector>

#include "ui/menu/menubody.h"
#include "ui/menu/menubuild.h"
#include "ui/menu/menuexport.h"
#include "ui/menu/menupanel.h"
#include "ui/menu/menurun.h"
#include "ui/panelres/panelres.h"

namespace {

struct RawBody {
  std::vector<uint8_t> bytes;
  int version = 0;
};

// The record's data as it is stored; the library has checked its size
// against the file before this runs.
int rawReader(ResLib* lib, void* out) {
  auto* raw = static_cast<RawBody*>(out);
  ResBody body{lib, resLibCurrentSize(), nullptr, nullptr};
  raw->bytes.resize(static_cast<std::size_t>(body.left));
  raw->version = resLibCurrent()->version;
  return resReadBytes(&body, raw->bytes.data(), body.left);
}

// Reports a failed read itself, so callers just return their failure value.
bool readRaw(ResLib* lib, const char* name, RawBody* raw) {
  if (const int rc = resLibLoad(lib, name, kResKindMenu, raw, rawReader); rc != 0) {
    resLibError(rc, name);
    return false;
  }
  return true;
}

}  // namespace

LoadedMenu* menuLoadEx(ResLib* lib, const char* name, bool noBar) {
  RawBody raw;
  if (!readRaw(lib, name, &raw)) return nullptr;
  LoadedMenu* loaded = nullptr;
  if (const int rc = menuBodyRead(raw.bytes.data(), raw.bytes.size(), raw.version, name, &loaded,
                                  lib->fileName.c_str());
      rc != 0) {
    resLibError(rc, name);
    return nullptr;
  }
  // Returns before the columns are numbered, so a caller that shows the items as a bar has to
  // number them itself, as panelLoadMenu does.
  if (noBar) return loaded;
  menuNumberColumns(loadedMenuItems(loaded), loaded->topCount);
  loaded->bar = menuBarCreate(loadedMenuItems(loaded), loaded->topCount, 0);
  if (!loaded->bar) {
    menuFree(loaded);
    return nullptr;
  }
  return loaded;
}

LoadedMenu* menuLoad(ResLib* lib, const char* name) { return menuLoadEx(lib, name, false); }

// A null menu gives 0, so the result of menuLoad can be passed straight in. A menu loaded with
// noBar has had no bar created for it here.
int menuRunLoaded(LoadedMenu* loaded) { return loaded ? menuBarRun(loaded->bar, true) : 0; }

int panelLoadMenu(Panel* panel, ResLib* lib, const char* name) {
  LoadedMenu* loaded = menuLoadEx(lib, name, true);
  if (!loaded) return -1;
  menuNumberColumns(loadedMenuItems(loaded), loaded->topCount);
  // The former menu is freed only after the new one has loaded, so a failed load leaves the
  // panel's menu intact. The items set below stay inside the loaded menu, which must live as long
  // as the panel uses them.
  panelFreeLoadedMenu(panel);
  panel->loadedMenu = loaded;
  panelSetMenu(panel, loadedMenuItems(loaded), loaded->topCount);
  return 0;
}

int panelAttachMenuResource(Panel* panel, ResLib* lib, const char* name, int command,
                            const char* text) {
  // Tested before loading, so there is nothing to free on this way out.
  if (!panel->ext) return -1;
  LoadedMenu* loaded = menuLoadEx(lib, name, true);
  if (!loaded) return -1;
  // The loaded menu is freed here only when attaching fails; after success it must be left to the
  // panel.
  if (panelAttachLoaded(panel, loaded, command, text) != 0) {
    menuFree(loaded);
    return -1;
  }
  return 0;
}

int menuExport(ResLib* lib, const char* outputPath, const char* name) {
  RawBody raw;
  if (!readRaw(lib, name, &raw)) return -1;
  return menuExportBody(outputPath, name, raw.bytes.data(), raw.bytes.size(), raw.version);
}
