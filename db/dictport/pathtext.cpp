/*
 * Wraps the suite's path and code page functions, with the OEM page fixed for UTF-8 conversions.
 */
#include "pathtext.h"

#include "core/codepage.h"
#include "core/cpbinding.h"
#include "files/fsname.h"
#include "files/fssysname.h"

std::string argToOem(const std::string& text) { return fsUtf8ToCp(text, cpKtOem); }

std::string consoleText(const std::string& oem) { return fsCpToUtf8(oem, cpKtOem); }

std::string oemToAnsiText(const std::string& text) {
  // Sized like the input, since the call takes one length for both buffers.
  std::string out(text.size(), '\0');
  cpOemToAnsiBuf(out.data(), text.data(), text.size());
  return out;
}

std::string fileNameForm(const std::string& path) {
  // Asked anew on each call, as the binding decides the form.
  return cpMapperBound() ? path : oemToAnsiText(path);
}

std::string makeFilePath(const std::string& dir, const std::string& name, const std::string& ext) {
  return fsMakePath(dir.c_str(), name.c_str(), ext.c_str());
}
