// dbfprobe: the DBF engine from the command line.
//
//   dbfprobe [-cp N] create FILE NAME:TYPE:LEN[:DEC]...
//   dbfprobe [-cp N] append FILE VALUE...      one record, a value a field
//   dbfprobe [-cp N] insert N FILE VALUE...    before record N
//   dbfprobe [-cp N] update N FILE VALUE...    record N rewritten
//   dbfprobe delete N FILE | undelete N FILE
//   dbfprobe [-cp N] dump FILE                 a line per record
//   dbfprobe count FILE
//
// Values and the dump are UTF-8; texts are kept in code page N (866 by
// default).  D values are YYYYMMDD, L values T or F, N values decimal.
// The dump joins a record's fields with '|', blanks around each dropped;
// a deleted record's line starts with "* ".  A failure prints the engine's
// result and code and exits 1; bad arguments exit 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ktexception.h"
#include "files/fssysname.h"
#include "ktl/ktldbf.h"

namespace {

CodePageId codePage = 866;

int usage() {
  std::fprintf(
      stderr,
      "usage: dbfprobe [-cp N] create FILE NAME:TYPE:LEN[:DEC]... | append FILE VALUE... |\n"
      "       insert N FILE VALUE... | update N FILE VALUE... | delete N FILE |\n"
      "       undelete N FILE | dump FILE | count FILE\n");
  return 2;
}

int failed(const char* what, int rc) {
  std::fprintf(stderr, "dbfprobe: %s: result %d, code %d\n", what, rc, dbfLastError());
  return 1;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

bool parseNumber(const char* s, uint32_t* out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(s, &end, 10);
  if (!*s || *end || v > 0xFFFFFFFFul) return false;
  *out = uint32_t(v);
  return true;
}

// The record of the values (fields without a value stay blank).
bool buildRecord(const DbfTable* t, char** values, int n, std::vector<char>& rec) {
  rec.assign(size_t(t->recLength) - 1, ' ');
  if (n > t->fieldCount) {
    std::fprintf(stderr, "dbfprobe: %d values for %d fields\n", n, int(t->fieldCount));
    return false;
  }
  for (int i = 0; i < n; ++i) {
    const char* v = values[i];
    switch (t->fields[i].type) {
      case 'N':
        dbfPutNumber(t, rec.data(), i, dbfNumberOf(v));
        break;
      case 'L':
        dbfPutLogical(t, rec.data(), i, dbfLogicalOf(v));
        break;
      case 'D': {
        int y, m, d;
        dbfDateOf(v, &y, &m, &d);
        dbfPutDate(t, rec.data(), i, y, m, d);
        break;
      }
      default: {
        std::string text;
        try {
          text = fsUtf8ToCp(v, codePage);
        } catch (const KTException&) {
          std::fprintf(stderr, "dbfprobe: \"%s\" cannot be written in code page %u\n", v, codePage);
          return false;
        }
        dbfPutText(t, rec.data(), i, text.data(), text.size());
      }
    }
  }
  return true;
}

int dump(DbfTable* t) {
  uint32_t count = 0;
  int rc = dbfRecCount(t, &count);
  if (rc) return failed("count", rc);
  std::vector<char> rec(t->recLength);
  for (uint32_t r = 1; r <= count; ++r) {
    bool deleted = false;
    rc = dbfReadRec(t, r, false, rec.data(), &deleted);
    if (rc) return failed("read", rc);
    std::string line = deleted ? "* " : "";
    for (int i = 0; i < t->fieldCount; ++i) {
      if (i) line += '|';
      std::string text = trim(dbfFieldText(t, rec.data(), i));
      try {
        line += fsCpToUtf8(text, codePage);
      } catch (const KTException&) {
        line += text;
      }
    }
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

int create(const char* file, char** fieldArgs, int n) {
  std::vector<DbfFieldDesc> fields;
  for (int i = 0; i < n; ++i) {
    std::string s = fieldArgs[i];
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
      size_t c = s.find(':', at);
      parts.push_back(s.substr(at, c == std::string::npos ? c : c - at));
      if (c == std::string::npos) break;
      at = c + 1;
    }
    if (parts.size() < 2 || parts.size() > 4 || parts[1].size() != 1) {
      std::fprintf(stderr, "dbfprobe: bad field \"%s\" (NAME:TYPE:LEN[:DEC])\n", fieldArgs[i]);
      return 2;
    }
    uint32_t len = 0, dec = 0;
    if ((parts.size() > 2 && !parseNumber(parts[2].c_str(), &len)) ||
        (parts.size() > 3 && !parseNumber(parts[3].c_str(), &dec)) || len > 0xFFFF || dec > 255) {
      std::fprintf(stderr, "dbfprobe: bad length in \"%s\"\n", fieldArgs[i]);
      return 2;
    }
    DbfFieldDesc f = dbfFieldDesc(parts[0].c_str(), parts[1][0], int(len), int(dec));
    // A name too long is left for the engine to refuse.
    if (parts[0].size() > 10) std::memset(f.name, 'X', sizeof f.name);
    fields.push_back(f);
  }
  int rc = dbfCreate(file, int(fields.size()), fields.data());
  return rc ? failed("create", rc) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int a = 1;
  if (a + 1 < argc && std::strcmp(argv[a], "-cp") == 0) {
    uint32_t cp = 0;
    if (!parseNumber(argv[a + 1], &cp)) return usage();
    codePage = cp;
    a += 2;
  }
  if (a >= argc) return usage();
  std::string cmd = argv[a++];
  if (cmd == "create") {
    if (a >= argc) return usage();
    return create(argv[a], argv + a + 1, argc - a - 1);
  }
  uint32_t number = 0;
  if (cmd == "insert" || cmd == "update" || cmd == "delete" || cmd == "undelete") {
    if (a >= argc || !parseNumber(argv[a], &number)) return usage();
    ++a;
  } else if (cmd != "append" && cmd != "dump" && cmd != "count") {
    return usage();
  }
  if (a >= argc) return usage();
  const char* file = argv[a++];
  bool write = cmd != "dump" && cmd != "count";
  DbfTable* t = nullptr;
  int rc = dbfOpenW(file, &t, write);
  if (rc) return failed("open", rc);
  int status = 0;
  if (cmd == "dump") {
    status = dump(t);
  } else if (cmd == "count") {
    uint32_t count = 0;
    rc = dbfRecCount(t, &count);
    if (rc)
      status = failed("count", rc);
    else
      std::printf("%u\n", count);
  } else if (cmd == "delete") {
    rc = dbfDelete(t, number);
    if (rc) status = failed("delete", rc);
  } else if (cmd == "undelete") {
    rc = dbfUndelete(t, number);
    if (rc) status = failed("undelete", rc);
  } else {
    std::vector<char> rec;
    if (!buildRecord(t, argv + a, argc - a, rec)) {
      status = 2;
    } else {
      if (cmd == "append") {
        uint32_t count = 0;
        rc = dbfRecCount(t, &count);
        if (!rc) rc = dbfWriteRec(t, count + 1, rec.data());
      } else if (cmd == "insert") {
        rc = dbfWriteRec(t, number, rec.data());
      } else {
        rc = dbfUpdate(t, number, rec.data());
      }
      if (rc) status = failed(cmd.c_str(), rc);
    }
  }
  rc = dbfClose(t);
  if (rc && !status) status = failed("close", rc);
  return status;
}
