/*
 * Generates dictionary files on disk and keeps them for the rest of the run. dictionary() writes
 * one XML document per table into a directory from benchTempDir(), then opens the protocol and
 * sets the environment for the converter. The root directory comes into being at the first request
 * and goes at exit.
 */
#include "benchdict.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "protocollog.h"

namespace {

// The benchmarks' temporary directory, removed at exit.
struct CBenchRoot {
  std::string path;
  // Number of subdirectories handed out so far; it also serves as their names.
  int made = 0;
  CBenchRoot() {
    // An array rather than a literal pointer, because mkdtemp writes the chosen name into it.
    char pattern[] = "/tmp/ktbench-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~CBenchRoot() {
    // The protocol file lies inside the directory, so it is closed before the removal.
    ProtocolLog::close();
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

CBenchRoot& benchRoot() {
  static CBenchRoot root;
  return root;
}

std::string tableXml(int t) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<TableList xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\r\n"
      "    xsi:schemaLocation=\"http://dictport.ktsuite.example.org/fmt dictport.xsd\"\r\n"
      "    xmlns=\"http://dictport.ktsuite.example.org/fmt\">\r\n";
  x += "  <Table T_NAME=\"tbl" + std::to_string(t) +
       "\" T_OWNER=\"bank\" T_CACHESIZE=\"20\" T_PKIDX=\"0\" T_BLOBTYPE=\"BT_BLOB_NO\" "
       "T_BLOBLEN=\"0\" TF_TEMPORARY=\"false\" TF_STRUCT=\"false\" "
       "T_COMMENT=\"Таблица проводок по счетам\">\r\n";
  for (int f = 0; f < 30; ++f)
    x += "    <Field T_NAME=\"fld" + std::to_string(f) +
         "\" T_TYPE=\"FT_STRING\" T_SIZE=\"20\" T_OUTLEN=\"20\" T_DECPOINT=\"0\" "
         "T_HIDDEN=\"false\" T_COMMENT=\"Поле номер " +
         std::to_string(f) + "\"/>\r\n";
  for (int k = 0; k < 3; ++k) {
    x += "    <Key T_KEYNUM=\"" + std::to_string(k) +
         "\" TF_DUPLICATES=\"false\" TF_MODIFIABLE=\"true\" TF_BINARY=\"false\" "
         "TF_NULLVAL=\"false\" TF_SUPPLEMENT=\"false\" TF_EXTENDED=\"false\" "
         "TF_MANUAL=\"false\">\r\n";
    // Key k covers two neighbouring fields: key 2 has fld4 and fld5, well inside the 30 fields
    // above.
    for (int s = 0; s < 2; ++s)
      x += "      <Segment T_FIELD=\"fld" + std::to_string(k * 2 + s) +
           "\" TF_ALTERNATE=\"false\" TF_DESCENDING=\"false\" TF_LOCAL=\"false\" "
           "T_TYPE=\"Estring\" T_NULLVAL=\"0\" T_ISREAL=\"true\" T_COMMENT=\"\"/>\r\n";
    x += "    </Key>\r\n";
  }
  return x + "  </Table>\r\n</TableList>\r\n";
}

}  // namespace

std::string benchTempDir() {
  CBenchRoot& root = benchRoot();
  std::string dir = root.path + "/" + std::to_string(++root.made);
  std::filesystem::create_directory(dir);
  return dir;
}

const CDictionary& dictionary(int tables) {
  static std::map<int, CDictionary> made;
  // References into a map survive later insertions, so a caller may keep one size's dictionary
  // while another is made.
  CDictionary& d = made[tables];
  if (d.dir.empty()) {
    d.dir = benchTempDir();
    for (int t = 0; t < tables; ++t) {
      d.files.push_back(d.dir + "/tbl" + std::to_string(t) + ".xml");
      // The stream is a temporary, so the file is flushed and closed by the end of the statement.
      // Binary mode keeps the \r\n as written.
      std::ofstream(d.files.back(), std::ios::binary) << tableXml(t);
    }
    ProtocolLog::open(benchRoot().path + "/protocol.out");
    // The 1 replaces a value inherited from the caller's environment.
    setenv("KTEXEDIR", KT_SCHEMA_DIR, 1);
  }
  return d;
}
