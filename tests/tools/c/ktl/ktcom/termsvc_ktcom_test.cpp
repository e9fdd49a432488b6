// The terminal-side services over a terminal application object: the test
// KTCOM runtime stands for the terminal's environment, a link of the test
// hands it out, and the dialog and indicator services of "KTDgSrv" record
// the argument blocks they are given and answer as a test sets them.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/conheadless.h"
#include "console/msgbox.h"
#include "core/fieldtype.h"
#include "core/ktexception.h"
#include "fakelink.h"
#include "ktcomtest.h"
#include "ktl/ktcom/ktcomobj.h"
#include "numeric/ext80.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/help/uisilent.h"
#include "ui/hostseam.h"
#include "ui/term/termargs.h"
#include "ui/term/termsvc.h"

namespace termsvc_over_ktcom {

// One service call: the class, the method and the positions 1..n of the
// block, each "KIND:VALUE" ('&' before a position marked by reference).
struct Call {
  std::string cls;
  int32_t method;
  // Position 0 is the answer and is left out, so args[0] describes position 1.
  std::vector<std::string> args;
};
// Filled by Service::invoke for both service classes in call order, and emptied by SetUp before
// each test.
std::vector<Call> calls;

// Applies to each call until a test changes it, so a test that makes several kinds of call has to
// adjust or clear it in between.
struct Reply {
  int32_t fail = 0;            // the invoke's result
  int32_t createFail = 0;      // the factory's result
  // Only the boolean and 32-bit integer kinds are written. With another kind, such as kKtArgEmpty,
  // position 0 stays unset.
  KtArgType kind = kKtArgI32;  // of position 0
  int32_t value = 1;
  std::map<int32_t, std::string> texts;  // written back by position
  std::map<int32_t, uint32_t> words;     // written back as kind 6
};
Reply reply;

// The kind decides which member of the element is read. A text "abc" passed by reference gives
// "&8:abc", and an empty position by reference gives "&0:".
std::string describe(IKtArgs* a, int32_t i) {
  const KtArgElem* e = ktArgsElement(a, i);
  const KtArgType kind = ktArgsType(a, i);
  std::string s = (ktArgsFlags(a, i) & kKtArgByRef) ? "&" : "";
  s += std::to_string(kind) + ":";
  switch (kind) {
    case kKtArgEmpty:
      break;
    case kKtArgText:
      s += ktArgsText(a, i, 0);
      break;
    case kKtArgDouble: {
      char t[32];
      std::snprintf(t, sizeof t, "%g", e->v.d);
      s += t;
      break;
    }
    case kKtArgMoney:
    case kKtArgDecimal:
      s += std::to_string(e->v.i64);
      break;
    case kKtArgObject:
      // Only presence is shown, because an address would differ from run to run.
      s += e->v.obj ? "obj" : "null";
      break;
    case kKtArgU32:
    case kKtArgDate:
    case kKtArgTime:
      s += std::to_string(e->v.u32);
      break;
    default:
      // The narrower kinds are read through the 32-bit member as well, which relies on the block
      // holding them widened: a 16-bit -3 has to appear as "3:-3".
      s += std::to_string(e->v.i32);
      break;
  }
  return s;
}

// Stands for both the dialog and the indicator service; only the stored class name tells them
// apart. The instance count lets tests see when the code under test lets go of a service.
class Service : public TKtObjBase {
 public:
  Service(KtComEnv* env, const char* cls) : TKtObjBase(env), cls_(cls) {
    // Calls through the interface go by this table, which is how they arrive at the static invoke
    // below.
    primary_.tbl = kSlots;
    ++live;
  }
  ~Service() override { --live; }
  IKtObj* findInterface(KtIid id) override {
    return id == kIidObj || id == kIidDispObj ? primary() : nullptr;
  }
  const char* className() const override { return cls_.c_str(); }
  // Logs the call before it answers, so refused calls are seen too, and the arguments are
  // described before any write-back alters them.
  static int32_t invoke(IKtObj* o, int32_t id, int32_t, IKtArgs* a, int32_t) {
    Call call{static_cast<Service*>(TKtObjBase::of(o))->cls_, id, {}};
    for (int32_t i = 1; i < ktArgsCount(a); ++i) call.args.push_back(describe(a, i));
    calls.push_back(call);
    // A failing invoke writes nothing, so the caller finds position 0 and the reference positions
    // as it sent them.
    if (reply.fail) return reply.fail;
    // Texts go before words, so a position named in both maps ends up holding the number.
    for (const auto& [i, t] : reply.texts) ktArgsSetText(a, i, t.c_str(), 0);
    for (const auto& [i, w] : reply.words) ktArgsSet(a, i, kKtArgU32, &w);
    // The setter gets a pointer to the value, so the boolean needs a one-byte variable of its own,
    // while the integer is passed as it is.
    const uint8_t b = static_cast<uint8_t>(reply.value);
    if (reply.kind == kKtArgBool) ktArgsSet(a, 0, kKtArgBool, &b);
    if (reply.kind == kKtArgI32) ktArgsSet(a, 0, kKtArgI32, &reply.value);
    return 0;
  }
  static inline int live = 0;

 private:
  // Defined after the class, since the table needs the address of invoke.
  static const KtSlot kSlots[];
  std::string cls_;
};
// The common object slots have to come first and invoke directly after them, because callers find
// an entry by its place in the table.
const KtSlot Service::kSlots[] = {KT_OBJ_SLOTS, ktSlotOf(Service::invoke)};

// The module name is matched without regard to case, the class name exactly. An unknown name is
// turned away before createFail is looked at, so it gets kKtNotSupported whatever the test has
// set.
int32_t serviceFactory(KtComEnv* env, const char* module, const char* cls, IKtObj** out) {
  if (strcasecmp(module, "KTDgSrv") != 0 ||
      (std::strcmp(cls, "CKTModalDlgSrv") != 0 && std::strcmp(cls, "CKTIndicatorSrv") != 0))
    return kKtNotSupported;
  if (reply.createFail) return reply.createFail;
  auto* s = new TKtObjImpl<Service>(env, cls);
  // This reference is the caller's. The service lives until the code under test releases it, and
  // TearDown checks that this has happened.
  s->addRef();
  *out = s->primary();
  return 0;
}

// The fake channel of the file-request tests, with a terminal application
// object, the terminal information and the named messages a test sets.
class TestLink final : public FakeLink {
 public:
  TestLink() : FakeLink(false) {}
  bool postNamed(const void* body, std::size_t size, const char* channel, int32_t kind,
                 int32_t) override {
    // The body is taken with its size because it contains zero bytes, which would end a plain C
    // string early.
    posts.push_back(std::string(channel) + " " + std::to_string(kind) + " " +
                    std::string(static_cast<const char*>(body), size));
    return true;
  }
  // Null stands for a terminal without an application object; otherwise the test runtime's
  // environment plays that part.
  TermApp* app() override { return withApp ? ktcomTestEnv() : nullptr; }
  // Tests vary only attached and flags; the first two members are fixed at 1.
  void info(TermInfo* info) override { *info = {1, 1, attached, flags}; }

  bool withApp = true;
  int32_t attached = 0;
  int32_t flags = 0;
  std::vector<std::string> posts;
};

std::vector<std::string> boxes;
// Replaces the real message box, so nothing waits for a key. The flags and text are kept as one
// string, and the answer is 1.
int keepBox(int flags, const char* text) {
  boxes.push_back(std::to_string(flags) + " " + text);
  return 1;
}

class TermServicesOverKtcom : public testing::Test {
 protected:
  // Calls, boxes and the reply are globals that outlive a test, so each one starts by clearing
  // them. The previous box hook is kept so that TearDown can put it back.
  void SetUp() override {
    conInstallBackend(std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}));
    conOpen(-1);
    calls.clear();
    boxes.clear();
    reply = Reply{};
    ktcomTestReset();
    ktcomTestSetFactory(serviceFactory);
    link_ = std::make_unique<TestLink>();
    boxBefore_ = msgSetBoxHook(keepBox);
  }
  void TearDown() override {
    msgSetBoxHook(boxBefore_);
    link_.reset();
    ktcomTestSetFactory(nullptr);
    // Tests lower the version and switch silence on, so both are restored here even when a test
    // stopped early at a failed assertion.
    ktcomTestSetVersion(13);
    uiSetSilent(0);
    conClose();
    // Checked last, after the link is gone, so a service or object still counted here was never
    // released.
    EXPECT_EQ(Service::live, 0);
    EXPECT_EQ(ktcomTestStats().liveObjects, 0);
  }
  std::unique_ptr<TestLink> link_;
  MsgBoxFn boxBefore_ = nullptr;
};

using Args = std::vector<std::string>;

TEST_F(TermServicesOverKtcom, MessageBoxFormsSendTheirBlocksAndAnswerPositionZero) {
  const char* buttons[] = {"Да", "Нет"};
  // The answer 6 is not a default of any call below, so getting it back shows that it came from
  // position 0.
  reply.value = 6;
  EXPECT_EQ(termMsgBox(1, "text", "title", 0x24, 0), 6);
  EXPECT_EQ(termMsgBoxEx(0, "t", "T", 4, 0, 7, 8, 9, 10), 6);
  EXPECT_EQ(termButtonBox(2, buttons, 2, "t", 1, 0), 6);
  EXPECT_EQ(termButtonBoxEx(1, buttons, 1, "t", 1, 0, 1, 2, 3, 4), 6);
  ASSERT_EQ(calls.size(), 4u);
  for (const Call& c : calls) {
    EXPECT_EQ(c.cls, "CKTModalDlgSrv");
    EXPECT_EQ(c.method, 1);
  }
  EXPECT_EQ(calls[0].args, (Args{"5:1", "8:text", "8:title", "6:36"}));
  // A first argument of 0 travels as a null object, where a nonzero one travels as a number. The
  // four extra numbers follow the style in order.
  EXPECT_EQ(calls[1].args, (Args{"9:null", "8:t", "8:T", "6:4", "5:7", "5:8", "5:9", "5:10"}));
  // The button texts come before the message and no title is sent. The style 1 goes out with
  // another bit set: 0x80000 + 1 = 524289.
  EXPECT_EQ(calls[2].args, (Args{"5:2", "8:Да", "8:Нет", "8:t", "6:524289"}));
  EXPECT_EQ(calls[3].args, (Args{"5:1", "8:Да", "8:t", "6:524289", "5:1", "5:2", "5:3", "5:4"}));
  EXPECT_TRUE(boxes.empty());
}

// A box the terminal cannot show gives the style's default: the runtime
// is older than the slot-86 fallback, so no error box either.
TEST_F(TermServicesOverKtcom, AFailedMessageBoxGivesTheStylesDefault) {
  for (const bool createFails : {true, false}) {
    SCOPED_TRACE(createFails);
    // Each pass sets just one of the two, so the default is checked once when the service cannot
    // be made and once when its invoke fails.
    reply.createFail = createFails ? kKtErrInfoSet : 0;
    reply.fail = createFails ? 0 : kKtNotSupported;
    // The answer follows from the style alone: 0x104 gives 7 and 0x201 gives 1.
    EXPECT_EQ(termMsgBox(1, "t", "T", 0x104, 0), 7);
    EXPECT_EQ(termButtonBox(1, nullptr, 0, "t", 0x201, 0), 1);
  }
  EXPECT_TRUE(boxes.empty());
}

// Silence comes first; no application object or one older than version 3
// gives the answers for a missing terminal.
TEST_F(TermServicesOverKtcom, SilentAndOldTerminalsAreNotAsked) {
  struct Case {
    bool silent;
    bool app;
    int32_t version;
    // The answer expected from each function except the message box: 1 under silence, 0 without a
    // usable terminal. The message box gives its style's default 7 in all three cases.
    int dialog;
  } cases[] = {{true, true, 13, 1}, {false, false, 13, 0}, {false, true, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    uiSetSilent(c.silent);
    link_->withApp = c.app;
    ktcomTestSetVersion(c.version);
    char buffer[16] = "x";
    int32_t v = 1;
    EXPECT_EQ(termMsgBox(1, "t", "T", 0x104, 0), 7);
    EXPECT_EQ(termInputBox(0, 1, "T", "p", &v, FT_INT32, TermInputExtra{}, 0), c.dialog);
    EXPECT_EQ(termFileDialog(1, buffer, sizeof buffer, "a", "b", 1, nullptr, 0, nullptr, 0, 0),
              c.dialog);
    EXPECT_EQ(termIndicatorOpen(1, "T", 0, nullptr, nullptr, 0, 0), c.dialog);
    EXPECT_EQ(termIndicatorClose(), c.dialog);
  }
  // Neither silence nor a missing or old terminal may lead to a service call.
  EXPECT_TRUE(calls.empty());
}

TEST_F(TermServicesOverKtcom, InputFormsPassTheValueAndReadItBack) {
  char text[8] = "abc";
  reply.value = 1;
  reply.texts[4] = "longer than eight";
  // The last member is the room of the text buffer, 8 bytes here, so at most seven letters and the
  // NUL are copied back.
  const TermInputExtra extra{5, 6, 7, true, "nine", sizeof text};
  EXPECT_EQ(termInputBox(0, 1, "T", "P", text, FT_STRING, extra, 0), 1);
  EXPECT_STREQ(text, "longer ");  // cut to the room, NUL kept
  // Without this the service would write the long text into position 4 of the numeric calls too,
  // where a number is read back.
  reply.texts.clear();
  int16_t small = -3;
  EXPECT_EQ(termInputBox(1, 2, "T", "P", &small, FT_INT16, extra, 0), 1);
  // The service now leaves position 4 alone, so reading it back returns the value that was sent.
  EXPECT_EQ(small, -3);
  double d = 2.5;
  EXPECT_EQ(termInputBox(2, 1, "T", "P", &d, FT_DOUBLE, extra, 0), 1);
  int64_t wide = 1;
  // A 64-bit field has no argument kind here, so the function answers 0 before calling the
  // service, and only three calls are logged.
  EXPECT_EQ(termInputBox(0, 1, "T", "P", &wide, FT_INT64, extra, 0), 0);  // not passed
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].method, 8);
  // The trailing positions depend on the field type. A text sends the first three extras, the
  // 16-bit number adds the flag, and the double sends zeros for the first two and adds the closing
  // text.
  EXPECT_EQ(calls[0].args, (Args{"5:1", "8:T", "8:P", "&8:abc", "5:5", "6:6", "6:7"}));
  EXPECT_EQ(calls[1].args, (Args{"5:2", "8:T", "8:P", "&3:-3", "5:5", "6:6", "6:7", "10:1"}));
  EXPECT_EQ(calls[2].args,
            (Args{"5:1", "8:T", "8:P", "&7:2.5", "5:0", "5:0", "6:7", "10:1", "8:nine"}));
}

// Every field type through termPutArg and back through termGetArg.
TEST_F(TermServicesOverKtcom, FieldValuesTravelInTheirKinds) {
  TermArgs args;
  // The block has two positions besides 0: the loop reuses the first, and the second takes the
  // refused types.
  ASSERT_TRUE(termArgBind(args, ktcomTestEnv(), 2, 0));
  Ext80 ext;
  // The floating values -1.25, 0.5 and 3.75 are exact in binary, so going through a double and
  // back gives the same bytes and memcmp can be used.
  ext80FromDouble(-1.25, &ext);
  const float f = 0.5f;
  const double dbl = 3.75;
  const int64_t money = 12345;
  // Both travel as whole 32-bit numbers: 0x07E90C12 is 132713490 and 0x0A0B0C00 is 168496128.
  const uint32_t date = 0x07E90C12, time = 0x0A0B0C00;
  const int16_t i16 = -7;
  const int32_t i32 = 70000;
  // The value 200 has to arrive as unsigned; a signed conversion would give -56.
  const char chr = 'Q', uchr = char(200);
  struct Case {
    int type;
    const void* value;
    const char* sent;
    // False for the two types sent as kind 14: they can be put into a block, but termGetArg
    // refuses to return them.
    bool readBack;
  } cases[] = {
      {FT_INT16, &i16, "&3:-7", true},      {FT_INT32, &i32, "&5:70000", true},
      {FT_FLOAT, &f, "&7:0.5", true},       {FT_FLOATG, &f, "&7:0.5", true},
      {FT_DOUBLE, &dbl, "&7:3.75", true},   {FT_MONEY_OLD, &dbl, "&7:3.75", true},
      {FT_LDOUBLE, &ext, "&7:-1.25", true}, {FT_LMONEYR_OLD, &ext, "&7:-1.25", true},
      {FT_DOUBLEM, &money, "&14:12345", false}, {FT_LDMON, &money, "&14:12345", false},
      {FT_DECIMAL, &money, "&15:12345", true},  {FT_STRING, "abc", "&8:abc", true},
      {FT_NUMSTR, "12", "&8:12", true},     {FT_CHR, &chr, "&8:Q", true},
      {FT_UCHR, &uchr, "&2:200", true},     {FT_DATE, &date, "&11:132713490", true},
      {FT_TIME, &time, "&12:168496128", true}, {FT_SHTM, &time, "&12:168496128", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_TRUE(termPutArg(args, 1, c.type, c.value));
    EXPECT_EQ(describe(args.block, 1), c.sent);
    unsigned char back[16] = {};
    EXPECT_EQ(termGetArg(args, 1, c.type, back, sizeof back), c.readBack);
    if (!c.readBack) continue;
    // Only the bytes that belong to the type are compared: a text with its NUL, an extended value
    // with its 10 bytes, and 4 for the types not named, which are the 32-bit ones.
    const std::size_t n = c.type == FT_STRING || c.type == FT_NUMSTR
                              ? std::strlen(static_cast<const char*>(c.value)) + 1
                          : c.type == FT_INT16                     ? 2
                          : c.type == FT_FLOAT || c.type == FT_FLOATG ? 4
                          : c.type == FT_LDOUBLE || c.type == FT_LMONEYR_OLD ? 10
                          : c.type == FT_CHR || c.type == FT_UCHR  ? 1
                          : c.type == FT_DOUBLE || c.type == FT_MONEY_OLD || c.type == FT_DECIMAL
                              ? 8
                              : 4;
    EXPECT_EQ(std::memcmp(back, c.value, n), 0);
  }
  // These types have no argument kind, so nothing can be put into the block for them.
  for (const int type : {FT_BINARY, FT_NUMERIC, FT_INT64})
    EXPECT_FALSE(termPutArg(args, 2, type, &money)) << type;
  // A position of another kind is not read back.
  int32_t out = 0;
  // Position 1 still holds the last case, a time of kind 12, so asking for an integer fails.
  EXPECT_FALSE(termGetArg(args, 1, FT_INT32, &out, sizeof out));
}

TEST_F(TermServicesOverKtcom, AnUnreadablePositionThrowsTheKtcomError) {
  TermArgs args;
  ASSERT_TRUE(termArgBind(args, ktcomTestEnv(), 1, 0));
  termPutText(args, 1, "t");
  int32_t out = 0;
  // Position 1 exists but holds a text, and position 5 lies outside a block bound for one. The
  // exception text is the same for both, so only the code tells them apart.
  struct Case {
    int32_t position;
    int32_t code;
  } cases[] = {{1, kKtNotSupported}, {5, kKtRefused}};
  for (const Case& c : cases) {
    try {
      termCallCheck(args, c.position, kKtArgI32, &out);
      // Reached only if termCallCheck returns instead of throwing.
      ADD_FAILURE() << c.position;
    } catch (const XKTComError& e) {
      EXPECT_STREQ(e.what(), "KTCom exception");
      EXPECT_EQ(e.object(), ktcomTestEnv());
      EXPECT_EQ(e.code(), c.code);
    }
  }
  // The service that leaves position 0 unset lets the error reach the caller.
  reply.kind = kKtArgEmpty;
  int32_t v = 1;
  EXPECT_THROW(termInputBox(0, 1, "T", "P", &v, FT_INT32, TermInputExtra{}, 0), XKTComError);
}

TEST_F(TermServicesOverKtcom, FileAndFolderDialogsCopyTheChoiceIntoTheBuffer) {
  // These dialogs answer with a boolean, unlike the message and input boxes, which answer with an
  // integer.
  reply.kind = kKtArgBool;
  // Both texts are written in both calls. The file dialog reads its choice from position 1 and the
  // folder dialog from position 2.
  reply.texts[1] = "/home/a.txt";
  reply.texts[2] = "/srv/data";
  char buffer[8];
  EXPECT_EQ(termFileDialog(1, buffer, sizeof buffer, "f", "x", 0, "Save", 1, "old", 0, 0), 1);
  // Eight bytes of room leave seven letters and the NUL. The folder call passes a room of 4, so it
  // keeps three letters although the buffer is larger.
  EXPECT_STREQ(buffer, "/home/a");
  EXPECT_EQ(termFolderDialog(2, buffer, 4, "T", "/", 9, 0, 0), 1);
  EXPECT_STREQ(buffer, "/sr");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, 9);
  EXPECT_EQ(calls[0].args,
            (Args{"&8:old", "5:1", "8:f", "8:x", "8:Save", "10:1", "10:1"}));
  EXPECT_EQ(calls[1].method, 11);
  EXPECT_EQ(calls[1].args, (Args{"8:T", "&8:/", "5:2", "6:9"}));
  // False from the terminal: 0, the buffer as it was.
  reply.value = 0;
  std::strcpy(buffer, "kept");
  EXPECT_EQ(termFileDialog(1, buffer, sizeof buffer, "f", "x", 1, nullptr, 0, nullptr, 0, 0), 0);
  EXPECT_STREQ(buffer, "kept");
  // No starting name was given, so position 1 goes out empty but still by reference, ready to
  // receive the choice.
  EXPECT_EQ(calls.back().args[0], "&0:");
  EXPECT_EQ(calls.back().args[5], "10:0");
}

// With a remote terminal attached the two dialogs ask for a name in an
// input dialog; force keeps the dialog itself.
TEST_F(TermServicesOverKtcom, ARemoteTerminalGetsTheInputDialogInstead) {
  link_->attached = 1;
  // Position 4 is where the input dialog returns its value, so the typed name arrives there and
  // not in the file dialog's position 1.
  reply.texts[4] = "typed";
  char buffer[16] = "old";
  EXPECT_EQ(termFileDialog(1, buffer, sizeof buffer, "f", "x", 1, nullptr, 0, nullptr, 0, 0), 1);
  EXPECT_STREQ(buffer, "typed");
  EXPECT_EQ(termFolderDialog(1, buffer, sizeof buffer, "Папка", nullptr, 0, 0, 0), 1);
  uint32_t out = 0;
  // The value and object dialogs have no such replacement. They answer 2 without asking the
  // terminal, which is why only two calls are logged.
  EXPECT_EQ(termValueDialog(1, 1, 2, &out, 0), 2);
  EXPECT_EQ(termObjectDialog(1, nullptr, 1, 2, nullptr, &out, 0), 2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, 8);
  // CP866 texts: "Открыть файл", "Введите имя файла:".
  char oemOpen[] = "\x8e\xe2\xaa\xe0\xeb\xe2\xec \xe4\xa0\xa9\xab";
  char oemPrompt[] = "\x82\xa2\xa5\xa4\xa8\xe2\xa5 \xa8\xac\xef \xe4\xa0\xa9\xab\xa0:";
  // The old buffer contents are not offered as a starting value, and the buffer size 16 goes along
  // as the room for the answer.
  EXPECT_EQ(calls[0].args, (Args{"5:1", std::string("8:") + oemOpen, std::string("8:") + oemPrompt,
                                 "&8:", "5:0", "6:16", "6:30"}));
  // The folder dialog passes the caller's title on unchanged.
  EXPECT_EQ(calls[1].args[1], "8:Папка");
  reply.kind = kKtArgBool;
  reply.texts.clear();
  reply.texts[1] = "/x";
  // The last argument but one is the force flag. With it set the call goes to method 9 as without
  // a remote terminal, so the reply is first changed to a boolean and position 1.
  EXPECT_EQ(termFileDialog(1, buffer, sizeof buffer, "f", "x", 1, nullptr, 0, nullptr, 1, 0), 1);
  EXPECT_EQ(calls.back().method, 9);
  EXPECT_STREQ(buffer, "/x");
}

TEST_F(TermServicesOverKtcom, ObjectAndValueDialogsGiveWhatTheTerminalWroteBack) {
  reply.kind = kKtArgBool;
  reply.words[1] = 41;
  reply.words[2] = 42;
  uint32_t out = 0;
  EXPECT_EQ(termValueDialog(2, 7, 8, &out, 0), 1);
  EXPECT_EQ(out, 41u);
  // In the object dialog position 1 carries the object. Leaving 41 there would overwrite it, so
  // only position 2 is written back.
  reply.words.erase(1);
  IKtObj* obj = ktcomTestNewObj();
  void* gotObject = nullptr;
  EXPECT_EQ(termObjectDialog(1, obj, 3, 4, &gotObject, &out, 0), 1);
  EXPECT_EQ(gotObject, obj);
  EXPECT_EQ(out, 42u);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, 13);
  EXPECT_EQ(calls[0].args, (Args{"&6:7", "5:2", "6:8"}));
  EXPECT_EQ(calls[1].method, 12);
  EXPECT_EQ(calls[1].args, (Args{"&9:obj", "&6:3", "5:1", "6:4"}));
  // The object handed back carries a reference of its own, so two releases are needed although
  // both pointers are equal. TearDown counts what is left.
  ktRelease(static_cast<IKtObj*>(gotObject));
  ktRelease(obj);
}

// A successful open keeps its service alive between calls; step, text and flag go to it, and close
// sends a last call before releasing it.
TEST_F(TermServicesOverKtcom, IndicatorsOpenAsAStackAndCloseNewestFirst) {
  reply.kind = kKtArgBool;
  const char* labels[] = {"a", "b"};
  const int32_t values[] = {10, 20};
  EXPECT_EQ(termIndicatorOpen(1, "T", 5, labels, values, 2, 0), 1);
  EXPECT_EQ(termIndicatorStep(3, 9), 1);
  // A value of -1 means not given: the position is left out of the block instead of being sent, as
  // with the -1 passed to termIndicatorTextEx.
  EXPECT_EQ(termIndicatorStep(4, -1), 1);
  EXPECT_EQ(termIndicatorText("t", 2, 0), 1);
  EXPECT_EQ(termIndicatorFlag(1), 1);
  EXPECT_EQ(termIndicatorTextEx("u", 1, 5, 0), 1);
  EXPECT_EQ(termIndicatorTextEx("v", 1, -1, 0), 1);
  EXPECT_EQ(Service::live, 1);
  EXPECT_EQ(termIndicatorClose(), 1);
  EXPECT_EQ(Service::live, 0);
  // With nothing open the functions answer 0 and send nothing, so the list below ends with the
  // close.
  EXPECT_EQ(termIndicatorClose(), 0);  // none open
  EXPECT_EQ(termIndicatorStep(1, 1), 0);
  const std::vector<std::pair<int32_t, Args>> want = {
      {2, {"5:0", "5:1", "8:T", "6:5", "8:a", "5:10", "8:b", "5:20"}},
      {3, {"6:3", "5:9"}},
      {3, {"6:4"}},
      {5, {"8:t", "6:2"}},
      {6, {"10:1"}},
      {7, {"8:u", "6:1", "5:5"}},
      {7, {"8:v", "6:1"}},
      {4, {}},
  };
  ASSERT_EQ(calls.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(calls[i].cls, "CKTIndicatorSrv");
    EXPECT_EQ(calls[i].method, want[i].first) << i;
    EXPECT_EQ(calls[i].args, want[i].second) << i;
  }
  // The terminal saying false keeps nothing open.
  reply.value = 0;
  // The invoke itself succeeds here and only its answer is False, so the new service has to be
  // released at once.
  EXPECT_EQ(termIndicatorOpen(1, "T", 5, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(Service::live, 0);
}

// Services that cannot be made or run show the KTCOM error box and answer 0.
TEST_F(TermServicesOverKtcom, AFailedDialogShowsTheErrorBox) {
  // With this result the box takes its text from the error stored on the next line, which supplies
  // the code 4 and the level 10.
  reply.createFail = kKtErrInfoSet;
  ktcomTestSetError(4, 10, "no service");
  char buffer[8];
  uint32_t out = 0;
  EXPECT_EQ(termFileDialog(1, buffer, sizeof buffer, "f", "x", 1, nullptr, 0, nullptr, 0, 0), 0);
  reply.createFail = 0;
  // From here the service is made but its invoke fails, and the indicator's service must still be
  // released.
  reply.fail = 3;
  EXPECT_EQ(termValueDialog(1, 1, 2, &out, 0), 0);
  EXPECT_EQ(termIndicatorOpen(1, "T", 5, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(Service::live, 0);
  // One box for each of the three failed calls.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], "16 KTCOM errors|no service (code = 4, level = 10)");
}

TEST_F(TermServicesOverKtcom, NamedMessagesGoOnlyInServerModeWithoutDirectCalls) {
  // The mode is read through a global function pointer, so the old one is kept and put back at the
  // end for the tests that follow.
  int (*before)() = appServerMode;
  // "Тест" in CP866 becomes CP1251 unless the record says it is ANSI.
  const TermDlgsRecord oem{0x01020304, "\x92\xa5\xe1\xe2", "b", false};
  const TermDlgsRecord ansi{5, "\xd2", "", true};
  // The length is given because the header contains zero bytes: six letters and three zeros make
  // 9.
  const std::string head("KTDlgs\0\0\0", 9);
  // The command and the record's number follow as four little-endian bytes each, so 0x01020304
  // becomes 4 3 2 1. Then come both texts with their NULs: 4 + 4 + 5 + 2 = 15 bytes.
  EXPECT_EQ(termDlgsBody(kTermDlgsShow, &oem),
            head + std::string("\3\0\0\0\4\3\2\1\xd2\xe5\xf1\xf2\0b\0", 15));
  // The text marked as ANSI is passed through unchanged, and the empty second text still takes its
  // NUL, giving 4 + 4 + 2 + 1 = 11.
  EXPECT_EQ(termDlgsBody(kTermDlgsShow, &ansi), head + std::string("\3\0\0\0\5\0\0\0\xd2\0\0", 11));
  EXPECT_EQ(termDlgsBody(kTermDlgsClose, nullptr), head + std::string("\0\0\0\0", 4));
  // Closing needs no record: 9 bytes of header and 4 of command.
  EXPECT_EQ(termDlgsBody(kTermDlgsClose, nullptr).size(), 13u);

  struct Case {
    bool server;
    // In server mode bit 0x02 allows posting and bit 0x10 blocks it even when both are set, as the
    // 0x12 case shows.
    int32_t flags;
    bool posted;
  } cases[] = {{false, 0, false}, {true, 0x10, false}, {true, 0x12, false}, {true, 0x02, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // The plus turns each lambda into a plain function pointer, which gives both branches the same
    // type.
    appServerMode = c.server ? +[] { return 1; } : +[] { return 0; };
    link_->flags = c.flags;
    link_->posts.clear();
    EXPECT_EQ(termDlgsNotify(ansi), c.posted);
    EXPECT_EQ(termDlgsClose(), c.posted);
    if (c.posted) {
      ASSERT_EQ(link_->posts.size(), 2u);
      EXPECT_EQ(link_->posts[0], "$$PS$ -22 " + termDlgsBody(kTermDlgsShow, &ansi));
      EXPECT_EQ(link_->posts[1], "$$PS$ -22 " + termDlgsBody(kTermDlgsClose, nullptr));
    } else {
      EXPECT_TRUE(link_->posts.empty());
    }
  }
  appServerMode = before;
}

}  // namespace termsvc_over_ktcom
