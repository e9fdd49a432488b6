// The editor request bodies against hand-built bytes, and damaged bodies
// and replies refused.
#include "edit/remote/sedrequest.h"

#include <gtest/gtest.h>

#include <string>

#include "fakelink.h"

namespace {

using namespace std::string_literals;

// A body is one operation byte, two 4-byte words (argument, then handle) and a text with its NUL.
// Each case is built, compared byte for byte and then parsed back, so builder and parser are held
// to the same layout.
TEST(SedRequest, OperationBodies) {
  struct Case {
    int op;
    int32_t argument;
    uint32_t handle;
    const char* text;
    const char* text2;
    std::string bytes;
  };
  // The s suffix keeps NUL bytes inside the literals; a plain C string would end at the first one.
  // A null text is sent as an empty one, so operation 9 with two nulls still ends in two NULs.
  const Case cases[] = {
      {0, 4097, 0xFFFFFFFF, nullptr, nullptr, "\x00"s + le32(4097) + le32(0xFFFFFFFF) + "\0"s},
      {4, 1, 3, "a.mac", nullptr, "\x04"s + le32(1) + le32(3) + "a.mac\0"s},
      // Only operation 9 carries the second text.
      {5, 0, 2, "", "ignored", "\x05"s + le32(0) + le32(2) + "\0"s},
      {9, 3 << 16 | 7, 2, "m.mac", "E7 missing END",
       "\x09"s + le32(3 << 16 | 7) + le32(2) + "m.mac\0E7 missing END\0"s},
      {9, 0, 0, nullptr, nullptr, "\x09"s + le32(0) + le32(0) + "\0\0"s},
      {11, -1, 1, "{{DESIGNER_INFO x}}", nullptr,
       "\x0b"s + le32(0xFFFFFFFF) + le32(1) + "{{DESIGNER_INFO x}}\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    const std::string body = sedRequestBody(c.op, c.argument, c.handle, c.text, c.text2);
    EXPECT_EQ(body, c.bytes);
    SedRequest parsed;
    ASSERT_TRUE(sedRequestParse(body.data(), body.size(), &parsed));
    EXPECT_EQ(parsed.op, c.op);
    EXPECT_EQ(parsed.argument, c.argument);
    EXPECT_EQ(parsed.handle, c.handle);
    EXPECT_EQ(parsed.text, c.text ? c.text : "");
    // A second text given to another operation is dropped when the body is built, so operation 5's
    // "ignored" comes back empty.
    EXPECT_EQ(parsed.text2, c.op == 9 && c.text2 ? c.text2 : "");
  }
}

TEST(SedRequest, DamagedBodiesRefused) {
  const std::string cases[] = {
      "",
      "\x04"s + le32(0) + le32(1),               // no text
      "\x04"s + le32(0) + le32(1) + "a.mac",     // text without its NUL
      "\x09"s + le32(0) + le32(1) + "a.mac\0"s,  // operation 9 without its message
      "\x09"s + le32(0) + le32(1) + "a\0msg"s,   // message without its NUL
      "\x04"s + le32(0),                         // cut in the handle
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(testing::PrintToString(body));
    SedRequest parsed;
    // A refused body must leave the caller's request untouched; the preset text would show a
    // parser that stores fields before it has checked everything.
    parsed.text = "kept";
    EXPECT_FALSE(sedRequestParse(body.data(), body.size(), &parsed));
    EXPECT_EQ(parsed.text, "kept");
  }
  // Null data is refused even with a length that would hold a whole body, and the null result must
  // not be written.
  EXPECT_FALSE(sedRequestParse(nullptr, 20, nullptr));
}

// A reply is good with more than 3 bytes and a first word of 0; operation
// 0's handle and operation 7's name follow it.
TEST(SedRequest, Replies) {
  struct Case {
    int op;
    std::string reply;
    bool good;
    int32_t handle;
    std::string name;
  };
  const Case cases[] = {
      {5, le32(0), true, -1, ""},
      {5, "\0\0\0"s, false, -1, ""},
      {5, "", false, -1, ""},
      {5, le32(1), false, -1, ""},
      {5, le32(0xFFFFFFFF) + "xx", false, -1, ""},
      {0, le32(0) + le32(7), true, 7, ""},
      {0, le32(0) + "\x07\0"s, false, -1, ""},  // the handle cut short
      {0, le32(2) + le32(7), false, -1, ""},
      {7, le32(0) + "/w/a.mac\0junk"s, true, -1, "/w/a.mac"},
      {7, le32(0) + "/w/b.mac"s, true, -1, "/w/b.mac"},  // to the reply's end
      {7, le32(0), true, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    SCOPED_TRACE(testing::PrintToString(c.reply));
    // A fresh answer for each case: handle -1 and an empty text are its starting values, which
    // must survive failed replies and operations that return neither.
    SedAnswer answer;
    EXPECT_EQ(sedReplyParse(c.op, c.reply.data(), c.reply.size(), &answer), c.good);
    EXPECT_EQ(answer.handle, c.handle);
    EXPECT_EQ(answer.text, c.name);
  }
  EXPECT_FALSE(sedReplyParse(5, nullptr, 4, nullptr));
}

// These bodies have no handle: an operation byte, a 4-byte flags word and, for a start, the name.
// The macro path follows only when its flag is set.
TEST(EdmRequest, BodiesAndReplies) {
  EXPECT_EQ(edmRequestBody(kEdmStart, kEdmRunMenu | kEdmNoRemoteTerminal, "bank", nullptr),
            "\x01"s + le32(0x1001) + "bank\0"s);
  EXPECT_EQ(edmRequestBody(kEdmStart, kEdmMacroPath, "bank", "/m;/n"),
            "\x01"s + le32(4) + "bank\0/m;/n\0"s);
  // A macro path without the flag is not sent.
  EXPECT_EQ(edmRequestBody(kEdmStart, 0, "bank", "/m"), "\x01"s + le32(0) + "bank\0"s);
  // A stop sends five bytes only; the name passed here is dropped.
  EXPECT_EQ(edmRequestBody(kEdmStop, 0, "bank", nullptr), "\x02"s + le32(0));
  EXPECT_EQ(edmRequestBody(kEdmDesignerHandle, 0, nullptr, nullptr), "\x03"s + le32(0));

  int32_t value = 0;
  EXPECT_TRUE(edmReplyParse(kEdmStart, le32(0).data(), 4, &value));
  EXPECT_FALSE(edmReplyParse(kEdmStart, le32(1).data(), 4, &value));
  EXPECT_FALSE(edmReplyParse(kEdmStop, "\0\0\0", 3, &value));
  // For the designer handle the first word is the result itself, so 4242 succeeds, where a start
  // takes any first word but 0, such as 1, as failure.
  EXPECT_TRUE(edmReplyParse(kEdmDesignerHandle, le32(4242).data(), 4, &value));
  EXPECT_EQ(value, 4242);
  // A short reply must fail without changing the caller's value.
  value = 5;
  EXPECT_FALSE(edmReplyParse(kEdmDesignerHandle, "\x01\x02\x03", 3, &value));
  EXPECT_EQ(value, 5);
}

TEST(EdmRequest, AsynchronousRequests) {
  struct Case {
    std::string body;
    bool good;
    char kind;
    int32_t value;
    std::string text;
  };
  // A request is a kind letter, a 4-byte value and, for 'd' and 'f' here, a text that needs its
  // NUL; 'e' is accepted without one. The first value is 2 + 65536 = 65538.
  const Case cases[] = {
      {"d"s + le32(2 | 1 << 16) + "file.mac\0"s, true, 'd', 2 | 1 << 16, "file.mac"},
      {"e"s + le32(0), true, 'e', 0, ""},
      {"f"s + le32(1234) + "\0"s, true, 'f', 1234, ""},
      {"d"s + le32(1) + "no end"s, false, 0, 0, ""},
      {"f\x01\x02"s, false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.body));
    EdmAsyncRequest r;
    EXPECT_EQ(edmAsyncParse(c.body.data(), c.body.size(), &r), c.good);
    if (!c.good) continue;
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.text, c.text);
  }
}

}  // namespace
