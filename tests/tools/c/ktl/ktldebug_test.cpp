// What a debugger sees: breakpoints by offset over a compiled module, the
// entries that need no run, and whole runs of the runner as the debugger.
#include "ktl/ktldebug.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ktl/ktlobject.h"
#include "ktl/ktlparse.h"
#include "ktlbitest.h"
#include "ktltest.h"
#include "kttest.h"

namespace {

// Gives tests a compiled module whose statements are addressed by index. The offsets handed to the
// breakpoint calls are then taken from the statements themselves, so they follow the source text
// when it changes.
class DebugModule : public ktltest::CompileTest {
 protected:
  // The statements of the module in index order.
  std::vector<ScriptStmt*> stmts() {
    // The pointers are borrowed from the module's ring, so the list has to be taken after
    // compile() and dropped before the next one. An empty module gives an empty vector, as the
    // loop ends on the first null.
    std::vector<ScriptStmt*> out;
    for (auto* s = static_cast<ScriptStmt*>(ringFirst(&module->statements)); s;
         s = static_cast<ScriptStmt*>(ringNext(&module->statements, s)))
      out.push_back(s);
    return out;
  }
};

TEST_F(DebugModule, BreakpointsBySourceOffset) {
  ASSERT_EQ(compile("\n\nVAR a = 1;\n  a = 2;\na = 3;\n"), 1);
  const std::vector<ScriptStmt*> s = stmts();
  ASSERT_GE(s.size(), 3u);
  // Two offsets in one statement take it both, the second value is
  // its; an offset before the first statement (spans follow each other
  // from 0) stays unresolved.
  KtlBpEntry entries[] = {{s[2], 7, s[1]->startOffset, 0, 0},
                          {nullptr, 8, s[1]->endOffset - 1, 0, 0},
                          {nullptr, 9, s[0]->startOffset - 1, 0, 0}};
  // The result counts resolved entries, not distinct statements: entries 0 and 1 both fall into
  // s[1] and the third falls nowhere, so three entries give 2.
  EXPECT_EQ(ktlBpSetAt(module, 3, entries), 2);
  // The entry came in holding s[2]; the lookup goes by offset alone and overwrites it.
  EXPECT_EQ(entries[0].statement, s[1]);
  EXPECT_EQ(entries[1].statement, s[1]);
  EXPECT_EQ(entries[2].statement, nullptr) << "cleared on input";
  // The entry went in with the start of the span and comes back with the statement's token offset,
  // so a caller that keeps the old offset has to save it first.
  EXPECT_EQ(entries[0].offset, s[1]->tokenOffset);
  EXPECT_EQ(entries[0].length, uint16_t(s[1]->endOffset - s[1]->tokenOffset - 1));
  EXPECT_EQ(entries[0].line, 4);
  EXPECT_EQ(s[1]->runByte, 1);
  // The values 7 and 8 were both set on this statement in array order, and the later one stays.
  EXPECT_EQ(s[1]->runWord, 8);
  EXPECT_EQ(s[0]->runByte, 0);

  // The end offset belongs to the next statement.
  EXPECT_EQ(ktlStmtAt(module, s[1]->endOffset, 0), s[2]);
  // A span is half open, from startOffset up to but not including endOffset, so the last offset
  // that still finds s[1] is one less than its end.
  EXPECT_EQ(ktlStmtAt(module, s[1]->endOffset - 1, 0), s[1]);
  EXPECT_EQ(ktlStmtAt(module, -5, 0), nullptr);

  // The start of s[2] is the end of s[1], the nearest offset that must leave the breakpoint of
  // s[1] alone.
  KtlBpEntry clear[] = {{nullptr, 0, s[2]->startOffset, 0, 0}};
  ktlBpClearAt(module, 1, clear);
  EXPECT_EQ(s[1]->runByte, 1) << "only a statement covering the offset is cleared";
  // Clearing needs no more than an offset inside the span: the breakpoint was set through the
  // start and the last offset and goes away through the token offset.
  clear[0].offset = s[1]->tokenOffset;
  ktlBpClearAt(module, 1, clear);
  EXPECT_EQ(s[1]->runByte, 0);
  EXPECT_EQ(s[1]->runWord, 0);
  EXPECT_EQ(ktlBpSet(nullptr, 1), nullptr);
  EXPECT_EQ(ktlBpClear(nullptr), nullptr);
}

TEST_F(DebugModule, WatchesCompileInTheirScope) {
  ASSERT_EQ(compile("VAR a = 1;\n"), 1);
  // The value -1 is neither answer of ktlWatchNew, so the 1 and the 0 checked below are known to
  // have been written by the calls.
  int32_t target = -1;
  KtlWatch* name = ktlWatchNew(&module->head, "a", &target);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(target, 1) << "a plain name can be assigned";
  KtlWatch* sum = ktlWatchNew(&module->head, "a + 1", &target);
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(target, 0);
  const size_t before = host.codes.size();
  EXPECT_EQ(ktlWatchNew(&module->head, "a +", &target), nullptr);
  EXPECT_EQ(host.sent({4, 14}).size(), 0u) << "no compile error reaches the host";
  EXPECT_GE(host.codes.size(), before);
  // Three watches were asked for and one failed to compile; the failed one must not stay on the
  // thread state's ring.
  EXPECT_EQ(ringCount(&st->watches), 2);
  // The module's symbols go: the watches using them lose their trees.
  ktlWatchesForget(&module->head);
  int32_t unloaded = 0;
  // A forgotten watch is still a live object. Evaluating it gives null and sets the flag, by which
  // a caller can tell lost symbols from an expression without a value.
  EXPECT_EQ(ktlWatchEval(name, nullptr, &unloaded), nullptr);
  EXPECT_EQ(unloaded, 1);
  // Forgetting drops the trees but keeps the watches on the ring, so both still have to be freed;
  // the count reaches 0 only after that.
  ktlWatchFree(name);
  ktlWatchFree(sum);
  EXPECT_EQ(ringCount(&st->watches), 0);
}

using ktltest::StateTest;
using DebugTable = StateTest;

// Calls the table through casts to the expected signatures, with no script running. The array
// index here is one less than the entry number, so entry[51] is entry 52. The checks on break
// requests, step mode and the active flag build on one another, so their order matters.
TEST_F(DebugTable, EntriesWithoutARun) {
  const KtlDebugApi* api = ktlGetDebugApi(0);
  ASSERT_EQ(api->version, 8);
  for (void* e : api->entry) EXPECT_NE(e, nullptr);
  // Starts at 7 so that the 0 expected afterwards must come from the entry, which also returns 8.
  uint16_t word = 7;
  EXPECT_EQ(reinterpret_cast<int32_t (*)(ScriptThreadState*, uint16_t*)>(api->entry[25])(st, &word),
            8);
  EXPECT_EQ(word, 0);
  // Entries 27 to 43, seventeen in all, share one contract: they hand back their second argument
  // unchanged and accept a null state.
  for (int n = 27; n <= 43; ++n)
    EXPECT_EQ(reinterpret_cast<intptr_t (*)(ScriptThreadState*, intptr_t, intptr_t)>(
                  api->entry[n - 1])(nullptr, 1234, 0),
              1234)
        << n;

  // The silent error text, and the break reason read once.
  char text[64];
  const auto errorText = reinterpret_cast<void (*)(ScriptThreadState*, char*, int32_t)>(api->entry[51]);
  errorText(st, text, sizeof text);
  EXPECT_STREQ(text, "Текст ошибки не определён");
  EXPECT_EQ(reinterpret_cast<int32_t (*)(ScriptThreadState*, const char*)>(api->entry[52])(st,
                                                                                       "a + b"),
            1);
  // The size includes the terminator: with 4 bytes, "a + b" is cut to the three characters "a +"
  // and still ends in a null.
  errorText(st, text, 4);
  EXPECT_STREQ(text, "a +");
  st->debuggerBreakReason = 3;
  const auto reason = reinterpret_cast<int32_t (*)(ScriptThreadState*)>(api->entry[53]);
  // A null state stands for the current one, since the 3 stored in st comes back. Reading also
  // resets the reason, so the second call gives 0.
  EXPECT_EQ(reason(nullptr), 3);
  EXPECT_EQ(reason(nullptr), 0);

  // Break requests, stepping and the active flag.
  reinterpret_cast<void (*)(ScriptThreadState*)>(api->entry[21])(st);
  EXPECT_EQ(st->breakRequest, 2);
  // This entry swaps: it returns the 2 left by the request above and stores 0, which is what the
  // next call then finds as the old value.
  EXPECT_EQ(reinterpret_cast<int32_t (*)(ScriptThreadState*, int32_t)>(api->entry[24])(st, 0), 2);
  EXPECT_EQ(ktlSwapBreakRequest(5), 0);
  EXPECT_EQ(ktlSwapBreakRequest(0), 5);
  // The old mode is returned, here 0. The run-to call that follows replaces the 1 by 7.
  EXPECT_EQ(ktlSetStepMode(1), 0);
  EXPECT_EQ(ktlDebugRunTo(nullptr), st);
  EXPECT_EQ(st->stepMode, 7);
  // The flag is on at the start, and the setter returns its former value: 1 when switched off,
  // then 0 when switched on again, which leaves it as it was found.
  EXPECT_EQ(ktlSetDebugActive(st, 0), 1);
  EXPECT_EQ(ktlSetDebugActive(st, 1), 0);
  // Puts back the mode found above, so that the 7 left by ktlDebugRunTo does not outlast these
  // checks.
  st->stepMode = 0;

  // Outside a run there is no frame: every output is cleared.
  using Frames = ScriptFrame* (*)(ScriptThreadState*, ScriptFrame*, ScriptSymbol**,
                                  ScriptModule**, ScriptStmt**, int32_t*, int32_t*, char*, int32_t,
                                  char*, int32_t);
  // The outputs start with values that are neither null nor empty, so a call that returned early
  // without clearing them would fail the checks. The pointers made from 1 are compared and not
  // followed.
  ScriptSymbol* scope = reinterpret_cast<ScriptSymbol*>(1);
  ScriptStmt* stmt = reinterpret_cast<ScriptStmt*>(1);
  int32_t offset = 9, length = 9;
  char name[8] = "x", moduleName[8] = "y";
  EXPECT_EQ(reinterpret_cast<Frames>(api->entry[0])(st, nullptr, &scope, nullptr, &stmt, &offset,
                                                   &length, name, sizeof name, moduleName,
                                                   sizeof moduleName),
            nullptr);
  EXPECT_EQ(scope, nullptr);
  EXPECT_EQ(stmt, nullptr);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(length, 0);
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(moduleName, "");
}

// A stop answered 9 evaluates the silent error text in the stopped
// procedure; the reason and the text are read through entries 54 and 52.
// Runs scripts under a debugger that answers each stop by calling the
// given function with the innermost procedure frame (0: go on).
class DebugStop : public ktltest::BuiltinTest {
 protected:
  // Wraps the host's message handler for the length of one run and puts the old one back
  // afterwards. The wrapper refers to stop by reference, so it must not stay installed once this
  // method returns.
  std::string runStopping(const std::string& script, std::function<int(ScriptFrame*)> stop) {
    auto inner = host.onMessage;
    // The former handler is captured by value because host.onMessage is the variable being
    // replaced; calling through it here would lead back into this lambda without end.
    host.onMessage = [&, inner](int code, void* data) {
      if (code == kMsgStatementEvents) return 1;
      if (code != kMsgDebugStop) return inner ? inner(code, data) : 0;
      return stop(ktlFirstProcFrame());
    };
    const std::string out = run(script);
    host.onMessage = inner;
    return out;
  }
  // The views write their outputs into these shared fields, and the next view call overwrites
  // them. A test that needs an earlier cell has to copy the pointer first.
  ScriptValue* cell = nullptr;
  int32_t object = 0;
  char name[16], value[32], type[16];
};

TEST_F(DebugStop, TheAnswerNineEvaluatesTheErrorTextInTheStoppedFrame) {
  const KtlDebugApi* api = ktlGetDebugApi(0);
  const auto setText = reinterpret_cast<int32_t (*)(ScriptThreadState*, const char*)>(api->entry[52]);
  const auto getText = reinterpret_cast<void (*)(ScriptThreadState*, char*, int32_t)>(api->entry[51]);
  const auto reason = reinterpret_cast<int32_t (*)(ScriptThreadState*)>(api->entry[53]);
  struct Row {
    const char* expr;
    int32_t reason;
    const char* text;  // the silent error text after, null: an error's text
  };
  // With x = 21 the first row gives 21 * 2000 = 42000, printed with a thousands mark and read back
  // under reason 4. A syntax error and a division by zero both give reason 2.
  const Row rows[] = {{"x * 2000", 4, "42'000"}, {"x +", 2, nullptr}, {"x / 0", 2, nullptr}};
  for (const Row& r : rows) {
    int asked = 0;
    int32_t got = -1, second = -1;
    std::string text;
    const auto stop = [&](ScriptFrame*) {
      // One DebugBreak leads to two calls: the first sets the expression and answers 9, the second
      // comes after the evaluation, reads its result and answers 0 to go on.
      if (asked++ == 0) {
        setText(st, r.expr);
        return 9;
      }
      char buffer[64];
      getText(st, buffer, sizeof buffer);
      text = buffer;
      got = reason(st);
      // The second read must give 0, because the first one has already taken the reason.
      second = reason(st);
      return 0;
    };
    SCOPED_TRACE(r.expr);
    // The output is 21 for the failing rows too: an error in the silent text neither ends the run
    // nor changes x.
    EXPECT_EQ(runStopping("MACRO F(x)\n  DebugBreak();\n  PrintLn(x);\nEND;\nF(21);\n", stop),
              "21\r\n");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(got, r.reason);
    EXPECT_EQ(second, 0);
    if (r.text) {
      EXPECT_EQ(text, r.text);
    } else {
      // The expression was stored as the text before the evaluation, so finding something else
      // proves that the error's text replaced it.
      EXPECT_NE(text, r.expr) << "the text of the error raised";
      EXPECT_FALSE(text.empty());
    }
  }
}

// Takes entry numbers counted from 1 and returns the entry as the function type F. The cast hides
// a wrong signature from the compiler, so F has to match the entry exactly; n must be at least 1.
template <class F>
F apiEntry(int n) {
  return reinterpret_cast<F>(ktlGetDebugApi(0)->entry[n - 1]);
}

// At a stop, the debugger reads a variable's text in pieces and writes it
// back in pieces, from a text evaluated in the frame, and through a watch.
TEST_F(DebugStop, ElementAndWatchTextsInPieces) {
  using View = KtlView* (*)(ScriptThreadState*, ScriptFrame*, ScriptValue**, int32_t*, char*,
                            int32_t, char*, int32_t, char*, int32_t);
  using Length = int32_t (*)(ScriptThreadState*, void*);
  using Read = int32_t (*)(ScriptThreadState*, void*, char*, int32_t, int32_t, int32_t*);
  using Write = void (*)(ScriptThreadState*, void*, int32_t, const char*, int32_t);
  using Assign = int32_t (*)(ScriptThreadState*, void*, ScriptFrame*, const char*);
  using WatchNew = KtlWatch* (*)(ScriptThreadState*, ScriptSymbol*, const char*, int32_t*);
  // The callback gathers its findings here in call order, and the whole list is compared after the
  // run; a new step in the callback needs its place in the expected list.
  std::vector<std::string> seen;
  const auto stop = [&](ScriptFrame* frame) {
    KtlView* v = apiEntry<View>(12)(st, frame, &cell, &object, name, sizeof name, value,
                                    sizeof value, type, sizeof type);
    seen.push_back(std::string(name) + " " + type + " " + value);
    seen.push_back(std::to_string(apiEntry<Length>(45)(st, v)));
    char piece[8];
    int32_t count = -1;
    // Reading "abc" from offset 1 leaves two characters, so count becomes 2 and the string is
    // built from "bc" by that count.
    apiEntry<Read>(46)(st, v, piece, sizeof piece, 1, &count);
    seen.push_back(std::string(piece, size_t(count)));
    // Offset 9 lies beyond the three characters: the count is 0 and the buffer holds an empty
    // string, not the piece read before.
    apiEntry<Read>(46)(st, v, piece, sizeof piece, 9, &count);
    seen.push_back(std::to_string(count) + "[" + piece + "]");
    // The number before the text is not an offset but the place of the piece: 1 opens the text, 2
    // continues it and 3 ends it, so "he", "l" and "lo" make "hello". The 0 used on the watch
    // below writes a whole text in one call.
    apiEntry<Write>(47)(st, v, 1, "he", 2);
    apiEntry<Write>(47)(st, v, 2, "l", 1);
    apiEntry<Write>(47)(st, v, 3, "lo", 2);
    seen.push_back(cell->s);
    // The expression reads x after the pieces were joined, so "hello" becomes "hello!" and the
    // answer is 1. The unfinished expression further down answers 0.
    seen.push_back(std::to_string(apiEntry<Assign>(17)(st, v, frame, "x + \"!\"")));
    seen.push_back(cell->s);
    seen.push_back(std::to_string(apiEntry<Assign>(17)(st, v, frame, "x +")));
    KtlWatch* w = apiEntry<WatchNew>(8)(st, ktlFrameScope(frame), "x", nullptr);
    seen.push_back(std::to_string(apiEntry<Assign>(11)(st, w, frame, "\"w\"")));
    // Evaluated again after the assignment, so that the length read next belongs to the new value
    // "w", which is 1.
    ktlWatchEval(w, frame, nullptr);
    seen.push_back(std::to_string(apiEntry<Length>(48)(st, w)));
    apiEntry<Write>(50)(st, w, 0, "zz", 2);
    apiEntry<void (*)(ScriptThreadState*, KtlWatch*)>(9)(st, w);
    apiEntry<void (*)(ScriptThreadState*, KtlView*)>(16)(st, v);
    return 0;
  };
  // The script prints x after the stop, so "zz" shows that the write through the watch reached the
  // variable itself and not a copy.
  EXPECT_EQ(runStopping("MACRO F(x)\n  DebugBreak();\n  PrintLn(x);\nEND;\nF(\"abc\");\n", stop),
            "zz\r\n");
  EXPECT_EQ(seen, (std::vector<std::string>{"X STRING abc", "3", "bc", "0[]", "hello", "1",
                                            "hello!", "0", "1", "1"}));
}

// At a stop, an object's members are viewed and written one by one.
TEST_F(DebugStop, ObjectMembersAreViewedAndWritten) {
  using View = KtlView* (*)(ScriptThreadState*, void*, ScriptValue**, int32_t*, char*, int32_t,
                            char*, int32_t, char*, int32_t);
  using Assign = int32_t (*)(ScriptThreadState*, void*, ScriptFrame*, const char*);
  std::vector<std::string> seen;
  const auto stop = [&](ScriptFrame* frame) {
    KtlView* local = apiEntry<View>(12)(st, frame, &cell, &object, name, sizeof name, value,
                                        sizeof value, type, sizeof type);
    seen.push_back(std::string(name) + " " + type + " " + std::to_string(object));
    // Kept apart because the member views below overwrite cell, while the object's own cell is
    // still needed to open the first of them.
    ScriptValue* o = cell;
    for (KtlView* v = apiEntry<View>(13)(st, o, &cell, &object, name, sizeof name, value,
                                         sizeof value, type, sizeof type);
         v;) {
      seen.push_back(std::string(name) + " " + type + " " + value);
      // The expression is evaluated in the stopped frame, where o is the local: 4 * 10 + 1 gives
      // the 41 that the script prints later. Member names keep their written case, unlike the
      // local's name O, so the comparison is with a small z.
      if (std::string(name) == "z") apiEntry<Assign>(17)(st, v, frame, "o.z * 10 + 1");
      // The next view is reached from the current one, so it has to be fetched before the current
      // one is freed.
      KtlView* next = apiEntry<View>(14)(st, v, &cell, &object, name, sizeof name, value,
                                         sizeof value, type, sizeof type);
      apiEntry<void (*)(ScriptThreadState*, KtlView*)>(16)(st, v);
      v = next;
    }
    // An integer cell has no members, so asking for the first one gives null.
    ScriptValue plain = ktltest::intCell(1);
    seen.push_back(apiEntry<View>(13)(st, &plain, &cell, &object, name, sizeof name, value,
                                      sizeof value, type, sizeof type)
                       ? "a view"
                       : "none");
    apiEntry<void (*)(ScriptThreadState*, KtlView*)>(16)(st, local);
    return 0;
  };
  EXPECT_EQ(runStopping("CLASS P\n  VAR z = 4, q = \"s\";\nEND;\nMACRO F()\n  VAR o = P();\n"
                        "  DebugBreak();\n  PrintLn(o.z);\nEND;\nF();\n",
                        stop),
            "41\r\n");
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), "O P -1");
  EXPECT_EQ(seen[1], "z INTEGER 4");
  EXPECT_EQ(seen[2], "q STRING s");
  EXPECT_EQ(seen.back(), "none");
}

// The object's own table with message 3 swapping a mode word of the spy's
// and the property reads and writes noting the mode they ran under.
struct ModeSpy {
  // The state is static because the replacement entries are lambdas without captures, stored as
  // plain function pointers. One object can therefore be spied on at a time.
  static inline const ExtObjTable* real = nullptr;
  static inline ExtObjTable table{};
  static inline int32_t mode = 7;
  static inline std::vector<std::string> seen;
  static void install(void* object) {
    real = ktlObjTable(object);
    // Copies the whole table first, so that the entries not replaced below still behave as the
    // object's own.
    table = *real;
    table.message = [](void* o, int32_t message, void* data) -> int32_t {
      if (message != 3) return real->message(o, message, data);
      // The swap makes the same message serve to save and restore. With mode 7 and a caller's word
      // of 0, the first call leaves mode 0 and word 7, and the second brings both back.
      std::swap(mode, *static_cast<int32_t*>(data));
      return 0;
    };
    table.getPropById = [](void* o, int32_t id, ScriptValue* out) {
      seen.push_back("get " + std::to_string(mode));
      return real->getPropById(o, id, out);
    };
    table.setPropById = [](void* o, int32_t id, ScriptValue* value) {
      seen.push_back("set " + std::to_string(mode));
      return real->setPropById(o, id, value);
    };
    *static_cast<const ExtObjTable**>(object) = &table;
  }
  static void remove(void* object) { *static_cast<const ExtObjTable**>(object) = real; }
};

// Member reads and writes of a view run with the object's mode word saved
// (message 3 before) and restored (message 3 after).
TEST_F(DebugStop, ObjectMemberViewsKeepTheObjectsModeWord) {
  using View = KtlView* (*)(ScriptThreadState*, void*, ScriptValue**, int32_t*, char*, int32_t,
                            char*, int32_t, char*, int32_t);
  using Assign = int32_t (*)(ScriptThreadState*, void*, ScriptFrame*, const char*);
  using Free = void (*)(ScriptThreadState*, KtlView*);
  ModeSpy::seen.clear();
  std::vector<int32_t> modes;
  const auto stop = [&](ScriptFrame* frame) {
    KtlView* local = apiEntry<View>(12)(st, frame, &cell, &object, name, sizeof name, value,
                                        sizeof value, type, sizeof type);
    ScriptValue* o = cell;
    // Installed after the local's view is open, so the notes start with the member view.
    ModeSpy::install(o->p);
    KtlView* v = apiEntry<View>(13)(st, o, &cell, &object, name, sizeof name, value, sizeof value,
                                    type, sizeof type);
    // Must be 7 again as soon as the call is over; the notes show that the access itself ran under
    // 0.
    modes.push_back(ModeSpy::mode);
    EXPECT_EQ(apiEntry<Assign>(17)(st, v, frame, "5"), 1);
    modes.push_back(ModeSpy::mode);
    apiEntry<Free>(16)(st, v);
    // Taken off before the script goes on, so that its own use of o.z works with the real table
    // and adds no notes to the list checked below.
    ModeSpy::remove(o->p);
    apiEntry<Free>(16)(st, local);
    return 0;
  };
  EXPECT_EQ(runStopping("CLASS P\n  VAR z = 4;\nEND;\nMACRO F()\n  VAR o = P();\n"
                        "  DebugBreak();\n  PrintLn(o.z);\nEND;\nF();\n",
                        stop),
            "5\r\n");
  EXPECT_EQ(modes, (std::vector<int32_t>{7, 7}));
  ASSERT_FALSE(ModeSpy::seen.empty());
  EXPECT_EQ(ModeSpy::seen.front(), "get 0");
  EXPECT_NE(std::find(ModeSpy::seen.begin(), ModeSpy::seen.end(), "set 0"), ModeSpy::seen.end());
  // The modes in play are 0 and 7, one digit each, so the last character is the whole mode.
  for (const std::string& s : ModeSpy::seen) EXPECT_EQ(s.back(), '0') << s;
}

TEST_F(DebugTable, ModuleSourcesAreReadFromTheirFiles) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("m.mac"), "PrintLn(1);\n");
  // A named string, so that the characters passed as the path stay alive as long as the module on
  // the stack.
  const std::string path = dir.file("m.mac");
  ScriptModule m = ktltest::stackModule("M", path.c_str());
  using Open = KtlSource* (*)(ScriptThreadState*, ScriptModule*, intptr_t, intptr_t, int32_t*);
  int32_t size = -1;
  KtlSource* src = apiEntry<Open>(44)(st, &m, 0, 0, &size);
  ASSERT_NE(src, nullptr);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(apiEntry<int32_t (*)(ScriptThreadState*, KtlSource*)>(20)(st, src), 12);
  char buffer[32] = {};
  const auto read = apiEntry<int32_t (*)(ScriptThreadState*, KtlSource*, char*, int32_t)>(19);
  EXPECT_EQ(read(st, src, buffer, 5), 5);
  // The source remembers its position: after 5 of the 12 bytes, a request for 20 returns the
  // remaining 7.
  EXPECT_EQ(read(st, src, buffer + 5, 20), 7);
  EXPECT_STREQ(buffer, "PrintLn(1);\n");
  apiEntry<void (*)(ScriptThreadState*, KtlSource*)>(21)(st, src);
  const std::string none = dir.file("none.mac");
  ScriptModule missing = ktltest::stackModule("N", none.c_str());
  // A file that cannot be opened gives null, and the size left at 12 by the first call is set to
  // 0.
  EXPECT_EQ(apiEntry<Open>(44)(st, &missing, 0, 0, &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(apiEntry<Open>(44)(st, nullptr, 0, 0, nullptr), nullptr);
}

// The runner as the debugger: what it writes at each stop.
struct DebugRun {
  std::vector<std::string> options;
  const char* out;
};

TEST(DebugRunner, StopsWatchesAndSteps) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("b.mac"), "VAR i;\nFOR (i, 1, 3)\n  i;\nEND;\n");
  // The expected stops follow these line numbers: Inner's statements are on 2 and 3, the call of
  // Inner on 6, PrintLn(r) on 7, Outer's END on 8 and the last PrintLn on 10.
  kttest::writeFile(dir.file("s.mac"),
                    "MACRO Inner(x)\n  VAR y = x * 2;\n  RETURN y;\nEND;\nMACRO Outer()\n"
                    "  VAR r = Inner(3);\n  PrintLn(r);\nEND;\nOuter();\nPrintLn(\"done\");\n");
  const DebugRun rows[] = {
      {{"--break", "3", "--watch", "i * 1000", "b.mac"},
       "STOP 3\nI=1\nWATCH i * 1000=1'000\nSTOP 3\nI=2\nWATCH i * 1000=2'000\n"
       "STOP 3\nI=3\nWATCH i * 1000=3'000\n"},
      // A failing watch has no value, and the run goes on as before.
      {{"--break", "2", "--break", "7", "--watch", "1 / 0", "s.mac"},
       "STOP 2\nX=3\nY=Undefined\nWATCH 1 / 0=\nSTOP 7\nR=6\nWATCH 1 / 0=\n6\r\ndone\r\n"},
      // Stepping into the nested call and out to the module.
      {{"--break", "6", "--step", "s.mac"},
       "STOP 6\nR=Undefined\nSTOP 2\nX=3\nY=Undefined\nSTOP 3\nX=3\nY=6\nSTOP 7\nR=6\n6\r\n"
       "STOP 8\nR=6\nSTOP 10\ndone\r\n"},
      // A line no statement covers sets nothing.
      {{"--break", "4", "b.mac"}, ""},
  };
  for (const DebugRun& row : rows) {
    std::vector<std::string> argv = {kttest::testBinDir() + "/ktlrun"};
    argv.insert(argv.end(), row.options.begin(), row.options.end());
    std::string out;
    // Runs in the temporary directory, where the bare script names resolve. The exit code is 0
    // even with a failing watch or a breakpoint that was not set.
    EXPECT_EQ(kttest::runProgram(argv, &out, dir.path()), 0) << row.options.back();
    EXPECT_EQ(out, row.out) << row.options[1];
  }
}

}  // namespace
