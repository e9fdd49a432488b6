// Context texts split into file and context name, and HTML Help page names.
#include "ui/help/helptext.h"

#include <gtest/gtest.h>

namespace {

TEST(HelpText, ContextTexts) {
  struct Case {
    const char* text;
    const char* file;  // "-": left untouched
    const char* context;
  };
  const Case cases[] = {
      {"\\file:\\  a.chm , ctx1 ", "a.chm", "ctx1"},
      {"\\FILE:\\\ta.chm\t,\tctx1\t", "a.chm", "ctx1"},  // any case; tabs too
      {"lead in \\File:\\b.chm,c", "b.chm", "c"},        // what stands before is ignored
      {"  plain context ", "-", "plain context"},
      {"\\file:\\ only.chm ", "only.chm", "-"},
      {"\\file:\\ , ctx", "-", "ctx"},
      {"\\file:\\x.chm,  ", "x.chm", "-"},
      {"   ", "-", "-"},
      {"\\file:", "-", "\\file:"},  // no marker: a plain name
      {nullptr, "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    std::string file = "-", context = "-";
    EXPECT_EQ(helpParseContext(c.text, &file, &context), 0);
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(context, c.context);
  }
  std::string context;
  EXPECT_EQ(helpParseContext("\\file:\\a.chm,b", nullptr, &context), 0);  // outputs optional
  EXPECT_EQ(context, "b");
}

TEST(HelpText, PageNames) {
  EXPECT_EQ(helpPageName(7, ""), "T7.htm");
  EXPECT_EQ(helpPageName(7, "ctx"), "T7_CONTEXT_ctx.htm");
  EXPECT_EQ(helpPageName(-3, ""), "T-3.htm");
}

}  // namespace
