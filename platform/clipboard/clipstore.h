// The Windows clipboard as a store shared by the suite's processes of one
// user: a folder "$XDG_RUNTIME_DIR/kt-clipboard", or without that variable
// "<temp folder>/kt-clipboard-<uid>" (the temp folder being TMP, TEMP or
// TMPDIR when it exists, else /tmp), mode 0700, holding one file per format
// named after it ("CF_TEXT", "CF_OEMTEXT", "CF_UNICODETEXT", "CF_LOCALE"
// and each registered name).  A format is replaced whole: written to a new
// private file, then renamed over the old one.  A folder of another owner,
// with rights for others or reached through a link is refused, and no file
// is opened through a link.
//
// The store is opened for one holder at a time across processes (a lock
// on its "lock" file, waited for) and closed again; formats are put,
// emptied and read while it is open.  Calls answer 0 or -1 with errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint32_t kCfText = 1, kCfOemText = 7, kCfUnicodeText = 13, kCfLocale = 16;

// The id of a named format, the same for a name every time in a process;
// 0 for a name that is empty or holds anything but letters, digits and '_'.
uint32_t clipStoreRegister(const char* name);
// The store's folder, made when missing; "" when it is refused.
std::string clipStoreFolder();

int clipStoreOpen();
void clipStoreClose();
bool clipStoreIsOpen();
// Removes every format.
int clipStoreEmpty();
int clipStorePut(uint32_t format, const void* data, size_t size);
// The whole data of a format; -1 (ENOENT) when it is not there.
int clipStoreGet(uint32_t format, std::string* data);
bool clipStoreHas(uint32_t format);
