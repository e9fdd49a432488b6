/*
 * Recognises the ODBC driver by its file name and judges whether its version is recent enough. The
 * name is cut to its last path part and compared without regard to case, giving one flag for each
 * driver family; an unknown name leaves them all false. The version check stands apart and reads a
 * dotted text part by part.
 */
#include "driverid.h"

#include <cctype>

#include "connection.h"

namespace {

bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool startsWith(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && sameText(text.substr(0, head.size()), head);
}

}  // namespace

KTDDriverFlags odbcDriverFlags(std::string_view driverFile) {
  if (auto slash = driverFile.find_last_of("/\\"); slash != std::string_view::npos)
    driverFile = driverFile.substr(slash + 1);
  KTDDriverFlags f;
  f.isJet = sameText(driverFile, "ODBCJT32.DLL");
  f.isW3 = sameText(driverFile, "W3ODBCCI.DLL") || sameText(driverFile, "W3ODBCEI.DLL");
  // The Linux names are matched by their beginning, since version numbers follow it.
  f.isOracle = sameText(driverFile, "SQORA32.DLL") || startsWith(driverFile, "libsqora.so");
  f.isSqlServer = sameText(driverFile, "SQLNCLI.DLL") || sameText(driverFile, "SQLSRV32.DLL") ||
                  startsWith(driverFile, "libmsodbcsql");
  return f;
}

bool KTDConnectionO::CheckDriverVersion(std::string_view version) {
  static const long kLeast[3] = {9, 2, 6};
  size_t pos = 0;
  for (int part = 0; part < 3; ++part) {
    if (pos >= version.size()) return false;
    long value = 0;
    for (; pos < version.size() && std::isdigit(static_cast<unsigned char>(version[pos])); ++pos)
      if (value < 1000000) value = value * 10 + (version[pos] - '0');
    if (value > kLeast[part]) return true;
    if (value < kLeast[part]) return false;
    if (part == 2) return true;
    if (pos < version.size() && version[pos] == '.')
      ++pos;
    else
      return false;
  }
  return false;
}
