// Trace lines of the memory database and the primary-key dump.
#include "mdb/mdbtrace.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "mdb/mdbinternal.h"
#include "numeric/valtext.h"
#include "sys/mdbop.h"
#include "trace/kttrace.h"

namespace {

// Formats trace lines for recordset and cursor operations and prints the fields of a record's
// first key as text. The operation lines and the dump all go through mdbTrace, which asks for the
// channel and drops the line when there is none. The callers ask for the channel first as well, so
// that no arguments are read or values formatted for nothing. Field values are turned into text by
// type in mdbFieldText.
constexpr int kLevel = 1;

// Whole names are compared for "Modify" and prefixes for "Service": mdbClearRecordsetEx is
// "Modify", mdbDeleteRecordsetEx is "Service", and any other name falls to "Navigate".
const char* groupOf(const char* name) {
  static const char* const kModify[] = {"mdbInsertEx", "mdbUpdate", "mdbDeleteEx",
                                        "mdbClearRecordsetEx"};
  for (const char* m : kModify)
    if (std::strcmp(name, m) == 0) return "Modify";
  return std::strncmp(name, "mdbCreate", 9) == 0 || std::strncmp(name, "mdbDeleteRec", 12) == 0
             ? "Service"
             : "Navigate";
}

// A string value: quoted, line feeds and tabs escaped, other control bytes
// below 25 in hex, carriage returns dropped.
std::string quoted(const unsigned char* p, int32_t length) {
  // Stops at the first zero byte or at the field length, so a full field needs no terminator.
  std::string out = "'";
  for (int32_t i = 0; i < length && p[i]; ++i) {
    const unsigned char c = p[i];
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
    } else if (c < 25) {
      // Room for the backslash, the x, two digits and the terminator: byte 7 becomes \x07.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "'";
}

}  // namespace

void mdbTrace(const char* unit, const char* group, const char* op, const char* format, ...) {
  TraceObj* t = rtMdbOpChannel();
  if (!t) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  // Text beyond 1023 characters is cut off.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text is passed as an argument, not as the format, so percent signs in field
  // values are not interpreted again.
  t->trace(t, unit, 0, group, op, kLevel, "%s", text);
}

const char* mdbStructName(const MdbTemplate* t) {
  return t && t->structName ? t->structName : "<none>";
}

void mdbTraceRecordset(const char* name, const MdbTemplate* t, const MdbRecordset* rs,
                       int32_t result) {
  if (!rtMdbOpChannel()) return;
  mdbTrace("mdb", groupOf(name), "$0", "%s: struct=%s rs=%p result=%d", name, mdbStructName(t),
           static_cast<const void*>(rs), result);
}

// Reads the template through the cursor, so with the channel open the cursor must have a
// recordset.
void mdbTraceOp(const char* name, const MdbCursor* c, int32_t result) {
  if (!rtMdbOpChannel()) return;
  mdbTrace("mdb", groupOf(name), "$0", "%s: struct=%s rs=%p rec=%p result=%d", name,
           mdbStructName(c->rs->t), static_cast<const void*>(c->rs),
           static_cast<const void*>(c->current), result);
}

// The data is the start of the record; the field's offset is added here. Output longer than size
// is cut and still terminated.
void mdbFieldText(const MdbField& field, const unsigned char* data, char* out, size_t size) {
  const unsigned char* p = data + field.offset;
  std::string text;
  struct Plain {
    int32_t type, kind, decimals;
  };
  static const Plain kPlain[] = {
      {kMdbTypeInteger, kValInteger, 0}, {kMdbTypeAutoInc, kValInteger, 0},
      {kMdbTypeFloat, kValFloat, 6},     {kMdbTypeMoney, kValMoney, 2},
      {kMdbTypeDate, kValDate, 0},       {kMdbTypeTime, kValTime, 0},
      {kMdbTypeNumeric, kValNumeric, 4},
  };
  // Types in the table share one converter and differ only in kind and decimals; the rest go on to
  // the switch.
  for (const Plain& plain : kPlain) {
    if (plain.type == field.type) {
      std::snprintf(out, size, "%s",
                    valToTextPlain(p, field.length, plain.decimals, plain.kind, 0).c_str());
      return;
    }
  }
  switch (field.type) {
    case kMdbTypeChar: {
      char one[24];
      // A zero byte would end the text early, so it gets a form of its own; the letter A prints as
      // 'A'[chr(65)].
      if (p[0])
        std::snprintf(one, sizeof one, "'%c'[chr(%d)]", p[0], p[0]);
      else
        std::snprintf(one, sizeof one, "''[chr(0)]");
      text = one;
      break;
    }
    case kMdbTypeString:
      text = quoted(p, field.length);
      break;
    default:
      // Any other type is shown as raw bytes, two hex digits each: 10 and 255 give 0AFF.
      for (int32_t i = 0; i < field.length; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", p[i]);
        text += hex;
      }
  }
  std::snprintf(out, size, "%s", text.c_str());
}

void DumpPrimaryKey(const MdbTemplate* t, const unsigned char* data) {
  if (!rtMdbOpChannel() || !t || t->keyCount == 0 || !data) return;
  // The number is the index of the key, always 0, not a count of its fields.
  mdbTrace("bmdb", "DumpPrimaryKey", "$0", "Primary key %d fields:", 0);
  const MdbKey* key = t->keys[0];
  for (uint32_t s = 0; s < key->segCount; ++s) {
    const uint32_t f = key->segments[s].field;
    char value[512];
    mdbFieldText(t->fields[f], data, value, sizeof value);
    // Names shorter than 31 characters are padded so that the values line up; longer ones are
    // printed whole.
    mdbTrace("bmdb", "DumpPrimaryKey", "$0", "%-31s=%s", mdbFieldName(t, f), value);
  }
}
