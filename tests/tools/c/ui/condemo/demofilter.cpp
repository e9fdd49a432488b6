/*
 * Tests filter conditions and SQL literals on a made-up panel with a single column. The words
 * become values in storage form through stored, Column ties one of them to a field and a
 * condition, and the filter or SQL library works on that. Texts are held in the OEM code page and
 * turned to UTF-8 for printing. Where the library gives no text, failed writes to standard error
 * and its 1 becomes the status.
 */
#include "demofilter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/codepage.h"
#include "core/fieldtype.h"
#include "demoargs.h"
#include "demofield.h"
#include "files/fssysname.h"
#include "ui/data/filter/sqlcondition.h"
#include "ui/data/filter/sqlliteral.h"

namespace {

// The decimals of a text column: DEC, or room for the longest value.
int textDec(int type, int dec, const std::vector<std::string>& oem) {
  // A positive DEC and the types that are not strings pass unchanged. Otherwise the longest text
  // plus its NUL counts, in OEM bytes: lengths 2 and 4 give 5.
  if (!demoStringType(type) || dec > 0) return dec;
  std::size_t longest = 0;
  for (const std::string& s : oem) longest = std::max(longest, s.size());
  return static_cast<int>(longest + 1);
}

// A typed value in its storage form.
std::string stored(int type, int dec, const std::string& word) {
  std::string v;
  if (demoStringType(type)) {
    v = demoOemText("'" + word + "'");
    // Makes room for the text and its NUL, or for dec bytes if that is more. Three bytes with dec
    // 10 fill 10, with dec 2 they fill 4, so a small dec does not cut the text.
    v.resize(std::max<std::size_t>(v.size() + 1, dec > 0 ? dec : 0), '\0');
  } else {
    // demoStoreValue needs a buffer of at least kDemoValueSize bytes, whatever the type.
    v.assign(kDemoValueSize, '\0');
    demoStoreValue(v.data(), type, dec, word);
  }
  return v;
}

std::string utf8(const std::string& oem) { return fsCpToUtf8(oem, cpKtOem); }

// The panel of one column and the condition on it.
struct Column {
  PanelField field{};
  Panel panel{};
  FilterCond condition{};
  // The panel points at this object's own field and the condition at its panel, so a copy would
  // still point into the original. The condition also keeps value.data(), so the string must
  // outlive the column and must not be resized.
  Column(int type, int dec, int op, std::string& value) {
    field.valueType = static_cast<uint8_t>(type);
    field.length = dec;
    panel.fields = &field;
    panel.fieldCount = 1;
    condition = {&panel, 0, nullptr, value.data(), dec, type, op};
  }
};

int failed(const char* what) {
  std::fprintf(stderr, "condemo: %s\n", what);
  return 1;
}

int testValues(const std::vector<std::string>& args) {
  const int type = static_cast<int>(demoNumber(args[1]));
  const int op = static_cast<int>(demoNumber(args[3]));
  std::vector<std::string> oem;
  // Starts at index 4 to include VALUE itself, so that it and the column values share one length.
  if (demoStringType(type))
    for (std::size_t i = 4; i < args.size(); ++i) oem.push_back(demoOemText("'" + args[i] + "'"));
  const int dec = textDec(type, static_cast<int>(demoNumber(args[2])), oem);
  std::string value = stored(type, dec, args[4]);
  Column c(type, dec, op, value);
  std::string line;
  for (std::size_t i = 5; i < args.size(); ++i) {
    std::string column = stored(type, dec, args[i]);
    // The field and the condition must both point at the current value. Its buffer lasts for one
    // pass, so they are set anew each time.
    c.field.value = column.data();
    c.condition.target = column.data();
    line += (line.empty() ? "" : " ") + std::to_string(fltTestValue(&c.condition));
  }
  std::printf("%s\n", line.c_str());
  return 0;
}

int printLiteral(const std::vector<std::string>& args) {
  const int type = static_cast<int>(demoNumber(args[1]));
  const int dec = static_cast<int>(demoNumber(args[2]));
  int flags = 0;
  for (std::size_t i = 4; i < args.size(); ++i) {
    if (args[i] == "--like")
      flags |= kSqlLiteralLike;
    else if (args[i] == "--upper")
      flags |= kSqlLiteralUpper;
    else
      throw DemoUsage("unknown sqllit option: " + args[i]);
  }
  // For a string with DEC 0 textDec gives 1 here, and stored still keeps the whole word.
  // sqlLiteral gets DEC as typed, not this size.
  std::string value = stored(type, textDec(type, dec, {}), args[3]);
  // The text is released with free below; null means there is no literal for the value.
  char* text = sqlLiteral(nullptr, type, value.data(), dec, 0, flags);
  if (!text) return failed("the value has no SQL literal");
  std::printf("%s\n", utf8(text).c_str());
  std::free(text);
  return 0;
}

int printCondition(const std::vector<std::string>& args, bool bound) {
  const int type = static_cast<int>(demoNumber(args[1]));
  const int op = static_cast<int>(demoNumber(args[3]));
  std::vector<std::string> oem;
  if (demoStringType(type)) oem.push_back(demoOemText("'" + args[4] + "'"));
  const int dec = textDec(type, static_cast<int>(demoNumber(args[2])), oem);
  std::string value = stored(type, dec, args[4]);
  Column c(type, dec, op, value);
  const std::string& column = args[5];
  if (!bound) {
    char* text = sqlCondition(&c.condition, column.c_str(), nullptr, 0);
    if (!text) return failed("no SQL condition for that");
    std::printf("%s\n", utf8(text).c_str());
    std::free(text);
    return 0;
  }
  SqlBoundCondition out;
  // Any result but 0 is a failure. The name check is used just to choose the message.
  if (sqlConditionBind(&c.condition, column.c_str(), &out) != 0)
    return failed(sqlColumnNameOk(column.c_str()) ? "no bound SQL condition for that"
                                                  : "not a column name");
  std::printf("%s\n", out.fragment.c_str());
  for (const SqlBindValue& v : out.values)
    std::printf("%s\t%s\n", sqlBindKindName(v.kind), utf8(v.text).c_str());
  return 0;
}

}  // namespace

bool demoFilterCommand(const std::vector<std::string>& args, int* status) {
  // Six words are the least: the command, TYPE, DEC, OP, VALUE and one column value.
  if (args.size() >= 6 && args[0] == "flttest") {
    *status = testValues(args);
  } else if (args.size() >= 4 && args[0] == "sqllit") {
    *status = printLiteral(args);
  } else if (args.size() == 6 && (args[0] == "sqlcond" || args[0] == "sqlbind")) {
    *status = printCondition(args, args[0] == "sqlbind");
  } else {
    return false;
  }
  return true;
}
