// Errors: the table against Python's cp866 codec, the kinds with their
// texts, positions and trap codes, compile and runtime reports on a
// recording host, silent mode, the limits of the raiser, printing, the error
// list and its cursor, and the error object TKtlError.
#include "ktl/ktlerror.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "ktl/ktlapi.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktltest.h"
#include "kttest.h"

namespace {

using ktltest::intCell;
using ktltest::stringCell;

// The table as the system prints it, in UTF-8 for Python to encode.
const char* const pythonTable = R"PY(
import sys
texts = ["", "Неверный код ошибки", "комментарий не закрыт", "строка не закрыта",
 "неверное число", "неверная денежная константа", "преждевременный конец файла",
 "неожидаемая лексема", "пропущена лексема", "пропущен\u006f имя макро модуля",
 "пропущен\u006f имя базового класса", "неверное имя базового класса", "пропущен\u006f имя класса",
 "неопределенный идентификатор", "неверное выражение", "пропущен терминатор строки \"",
 "переопределение идентификатора", "прерывание пользователя", "очень много ошибок",
 "неверная спецификация формата", "не закрыт специальный идентификатор", "модификация константы",
 "незакрыта инструкция вывода", "пропущен идентификатор таблицы или структуры",
 "пропущено имя структуры или таблицы", "пропущен или неверен номер ключа", "неверно задано поле",
 "невозможно открыть файл", "пропущено имя файла", "неожидаемая конструкция else",
 "невозможно открыть файл макропроцедур", "ошибка чтения макромодуля",
 "неверное выражение для присвоения", "должно использоваться имя процедуры",
 "неинициализированная константа", "переполнен стек интерпретации", "операция не определена",
 "операция не определена", "не могу выполнить приведение", "не найдено поле",
 "доступ к свойству или методу", "выполнение метода", "Ошибка выполнения", "неверный индекс",
 "нет свойств или методов у необъектной переменной", "невозможно подключиться к словарю",
 "не найдена структура таблицы", "файл данных или таблица не открыты", "деление на нуль",
 "невозможно создать файл или таблицу", "обращение за границу записи",
 "невозможно открыть библиотеку ресурсов", "инициализация транзакции", "таблица захвачена",
 "выполнение транзакции", "операция СУБД", "создание объекта", "установка свойства",
 "получение свойства", "выполнение метода", "создание модуля", "присвоение методу объекта",
 "неверный тип", "RunError called", "вычислени\u0065",
 "(P-Code) поддержка отключена, невозможно обработать файл ", "(P-Code) ошибка обращения к файлу ",
 "(P-Code) неверный формат файла ", "(P-Code) ошибка выделения памяти",
 "(P-Code) индекс превысил допустимый диапазон ", "(P-Code) инвалидная ссылка ",
 "(P-Code) данная версия KTL не поддерживает dbf-файлы ",
 "(P-Code) данная версия KTL не поддерживает конструкцию FILE ",
 "(P-Code) данная версия KTL не поддерживает конструкцию RECORD ", "циклический импорт файла",
 "слишком длинная символьная строка", "невозможно открыть файл",
 "временное необъектное значение не может содержать свойство или метод",
 "унарный '+' не допустим", "Транзакция абортирована", "Вложенные классы не поддерживаются",
 "неожидаемая конструкция elif", "выход за границы массива"]
assert len(texts) == 83
for t in texts:
    print(t.encode("cp866").hex())
)PY";

// The bytes are read as unsigned char because cp866 Cyrillic lies above 0x7F and a negative value
// would index outside digits. Lower-case digits match Python's hex(): byte 0x8D gives "8d".
std::string hexOf(const char* text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : std::string(text)) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(ErrorTable, EveryTextIsTheCp866OfTheTable) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("table.py"), pythonTable);
  std::string out;
  // Without Python's output there is nothing to compare, so a failed run ends the test and shows
  // what was printed.
  ASSERT_EQ(kttest::runProgram({KT_PYTHON, dir.file("table.py")}, &out), 0) << out;
  std::istringstream lines(out);
  // Python prints one line of hex per code, in code order. Code 0 has an empty text and so an
  // empty line, which must be read like the others to keep lines and codes in step.
  for (int code = 0; code < kKtlErrorCount; ++code) {
    std::string expect;
    std::getline(lines, expect);
    EXPECT_EQ(hexOf(ktlErrorText(code)), expect) << "code " << code;
  }
  // Valid codes run from 0 to 82; a code outside on either side gets the text of code 1.
  EXPECT_STREQ(ktlErrorText(83), ktlErrorText(1));
  EXPECT_STREQ(ktlErrorText(-1), ktlErrorText(1));
}

TEST(ErrorTable, KindsOfTheCodes) {
  // The kind decides how the raiser reads its further arguments, which position it reports and
  // which trap code it jumps with; the tests below go through this by kind.
  const std::vector<std::pair<int, std::vector<int>>> kinds = {
      {0, {9, 10, 11, 12, 23, 24, 25, 28, 32, 33, 34, 78, 79, 80}},
      {1, {29, 81}},
      {2, {0, 1, 6, 14, 15, 26}},
      {3, {18, 35, 43, 48, 51, 52, 54}},
      {4, {31}},
      {5, {2, 3, 20, 22, 75}},
      {6, {4, 5, 7, 13, 16, 19, 62}},
      {7, {8}},
      {8, {36}},
      {9, {37, 38}},
      {10, {21, 39, 40, 41, 42, 44, 46, 49, 50, 53, 55, 56, 57, 58, 59, 61, 63, 64, 77, 82}},
      {11, {60}},
      {12, {45, 47, 76}},
      {13, {65, 66, 67, 68, 69, 70, 71, 72, 73}},
      {14, {27, 74}},
      {15, {17}},
      {16, {30}},
  };
  int counted = 0;
  for (const auto& [kind, codes] : kinds)
    for (int code : codes) {
      EXPECT_EQ(ktlErrorKind(code), kind) << "code " << code;
      ++counted;
    }
  // The loop checks just the codes that are listed, so the count is what reveals one left out when
  // the error table grows.
  EXPECT_EQ(counted, kKtlErrorCount);
}

class Errors : public ktltest::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    // Messages that carry a ScriptErrRec are recorded. kMsgShowError is left out because its data
    // is a ScriptErrShow, and the cast would misread it. Text and module go into strings of their
    // own, so tests can compare them after the call has returned.
    host.onMessage = [this](int code, void* data) {
      if (code == kMsgCompileError || code == kMsgCompileErrorList || code == kMsgErrorPrinted ||
          code == kMsgDebugError) {
        const auto* rec = static_cast<const ScriptErrRec*>(data);
        records.push_back(*rec);
        texts.push_back(rec->text);
        modules.push_back(rec->module);
      }
      // Answering 0 here leaves the reply to host.answers, where a test sets another value for a
      // message.
      return 0;
    };
  }
  // Library texts are cp866 bytes while this source is UTF-8, so expected texts are converted
  // before comparing.
  std::string cp(const char* utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

  std::vector<ScriptErrRec> records;
  std::vector<std::string> texts, modules;
};

// Outside compilation an error passes through the host messages and then jumps with a code that
// depends on its kind. A trap of 0 in a row means that the raiser returns normally.
TEST_F(Errors, RuntimeErrorsArePrintedAndJumpWithTheirKindsCode) {
  ScriptValue i = intCell(1), s = stringCell("x");
  ScriptValue b;
  ktlValInit(&b);
  const uint8_t t = 1;
  ktlValSet(&b, kValBool, &t);
  const std::string longText(90, 'L');
  struct Row {
    const char* what;
    std::function<int32_t()> raise;
    int32_t code;
    std::string detail;
    int32_t trap;
  };
  // Kinds 8 and 9 take an operator number and cells and build the detail from type names: 15
  // prints as +, 16 as -, and 99 as nothing, which leaves "( BOOL)". Kinds 3, 12 and 16 append
  // "(ercode n)", but the text of 90 letters comes out without it. Code 200 is stored as code 1.
  const Row rows[] = {
      {"kind 10", [] { return ktlRaiseError(42, "abc"); }, 42, "abc", 4},
      {"kind 9", [&] { return ktlRaiseError(37, 15, &i, &s); }, 37, "(INTEGER + STRING)", 4},
      {"kind 8", [&] { return ktlRaiseError(36, 16, &b); }, 36, "(- BOOL)", 4},
      {"kind 8 unknown operator", [&] { return ktlRaiseError(36, 99, &b); }, 36, "( BOOL)", 4},
      {"kind 12", [] { return ktlRaiseError(45, "dict", 7); }, 45, "dict (ercode 7)", 4},
      {"kind 12 long text", [&] { return ktlRaiseError(47, longText.c_str(), 7); }, 47, longText,
       4},
      {"kind 3 code 51", [] { return ktlRaiseError(51, "res.lib", 5); }, 51, "'res.lib' (ercode 5)",
       1},
      {"kind 3", [] { return ktlRaiseError(48); }, 48, "", 1},
      {"kind 13", [] { return ktlRaiseError(67, "a.ktm"); }, 67, "a.ktm", 2},
      {"kind 15", [] { return ktlRaiseError(17); }, 17, "", 9},
      {"kind 0 does not jump", [] { return ktlRaiseError(9); }, 9, "", 0},
      {"kind 4", [] { return ktlRaiseError(31, "bad module"); }, 31, "bad module", 0},
      {"kind 16", [] { return ktlRaiseError(30, "m.mac", 2); }, 30, "m.mac (ercode 2)", 0},
      {"code above 82", [] { return ktlRaiseError(200); }, 1, "", 0},
  };
  for (const Row& r : rows) {
    host.codes.clear();
    texts.clear();
    // Each row starts from no errors, so the count below is 1 and the limit on the number of
    // errors stays out of reach.
    ktlClearErrors();
    // A jump skips the assignment and leaves -1, so the answer is checked just for rows that
    // return, where it must be 0.
    int32_t answered = -1;
    const int32_t trapped = ktlGuarded([&] { answered = r.raise(); });
    EXPECT_EQ(trapped, r.trap) << r.what;
    if (r.trap == 0) {
      EXPECT_EQ(answered, 0) << r.what;
    }
    // The order counts too: the host is asked for the error source, then shown the error, and told
    // last that it was printed.
    EXPECT_EQ(host.codes, (std::vector<int>{kMsgErrorSource, kMsgShowError, kMsgErrorPrinted}))
        << r.what;
    EXPECT_EQ(texts, std::vector<std::string>{r.detail}) << r.what;
    EXPECT_EQ(ktlErrObj()->code, r.code) << r.what;
    // Runtime errors raised here have no source position, which is reported as line -1. The
    // records are not cleared between rows, so the newest one is read.
    EXPECT_EQ(records.back().line, -1) << r.what;
    EXPECT_EQ(ktlErrorCount(), 1) << r.what;
  }
  for (ScriptValue* c : {&i, &s, &b}) ktlValClear(c);
}

TEST_F(Errors, TypeNamesInMoneyModeTwoAreTheOldNames) {
  // In this mode a money operand is named OLDMON in the detail; the integer keeps its usual name.
  st->moneyMode = 2;
  ScriptValue m, n = intCell(1);
  ktlValInitAs(&m, kValMoney);
  ktlGuarded([&] { ktlRaiseError(38, 16, &m, &n); });
  EXPECT_EQ(texts.back(), "(OLDMON - INTEGER)");
}

TEST_F(Errors, CompileErrorsReportAtTheirPositionsAndGoOn) {
  ScriptModule module = ktltest::stackModule("ledger", "ledger.mac");
  const std::string token = "bogus";
  // Three positions in a row: the current token at 10,4, the previous token at 9,20 and the
  // statement at 8,1. The numbers all differ, so a row shows which of them was used. The struct
  // points to token and module, which must outlive it.
  ScriptCompilePos pos{10, 4, 9, 20, 8, 1, token.c_str(), &module};
  // The session pointer and the compiling flag together put the raiser into compile mode, where
  // errors go to the compile messages instead of kMsgShowError.
  st->compilerSession = &pos;
  st->compiling = 1;
  struct Row {
    const char* what;
    std::function<int32_t()> raise;
    int32_t line, column;
    std::string detail;
  };
  // Kinds 5 and 14 take line and column from the caller's arguments, 33,7 and 2,3, and ignore the
  // session's positions. Kinds 3 and 16 report -1,-1. For kind 7 the argument is a token number:
  // 10 is named "end", while 3 has no name and leaves the detail empty.
  const Row rows[] = {
      {"kind 0 at the current token", [] { return ktlRaiseError(9); }, 10, 4, ""},
      {"kind 1 at the previous token", [] { return ktlRaiseError(29); }, 9, 20, ""},
      {"kind 2 at the statement", [] { return ktlRaiseError(14); }, 8, 1, ""},
      {"kind 3 without position", [] { return ktlRaiseError(51, "r", 2); }, -1, -1,
       "'r' (ercode 2)"},
      {"kind 5 at its arguments", [] { return ktlRaiseError(3, 33, 7); }, 33, 7, ""},
      {"kind 6 with the token", [] { return ktlRaiseError(13); }, 9, 20, "bogus"},
      {"kind 7 names the token", [] { return ktlRaiseError(8, 10); }, 10, 4, "end"},
      {"kind 7 unknown token", [] { return ktlRaiseError(8, 3); }, 10, 4, ""},
      {"kind 11", [] { return ktlRaiseError(60, "x"); }, 9, 20, "x"},
      {"kind 14 at its arguments", [] { return ktlRaiseError(74, "a.mac", 2, 3); }, 2, 3, "a.mac"},
      {"kind 16", [] { return ktlRaiseError(30, "m", 4); }, -1, -1, "m (ercode 4)"},
  };
  for (const Row& r : rows) {
    host.codes.clear();
    records.clear();
    texts.clear();
    // Some kinds may jump, so the call is guarded; the trap code is not of interest here, just the
    // two reports.
    ktlGuarded([&] { r.raise(); });
    EXPECT_EQ(host.codes, (std::vector<int>{kMsgCompileError, kMsgCompileErrorList})) << r.what;
    // The checks below read records[0], so a missing record has to end the test here.
    ASSERT_EQ(records.size(), 2u) << r.what;
    EXPECT_EQ(records[0].line, r.line) << r.what;
    EXPECT_EQ(records[0].column, r.column) << r.what;
    EXPECT_EQ(texts[0], r.detail) << r.what;
    // The module is reported by its file name "ledger.mac", not by its module name "ledger".
    EXPECT_EQ(modules[0], "ledger.mac") << r.what;
  }
  // The counter is not reset between rows, so it ends at the number of rows: 11, still below the
  // limit of the raiser.
  EXPECT_EQ(ktlErrorCount(), int32_t(std::size(rows)));
  EXPECT_EQ(ktlErrorListCount(), 0) << "the host answered 0 to message 4";

  // A reply of 1 to the second message asks for the error to be kept in the list, while the raiser
  // still returns 0.
  host.answers[kMsgCompileErrorList] = 1;
  EXPECT_EQ(ktlRaiseError(9), 0) << "compiling goes on";
  ASSERT_EQ(ktlErrorListCount(), 1);
  EXPECT_STREQ(ktlErrorAt(0)->module, "ledger.mac");

  // A reply of 1 to the first message turns the same error into a jump, and the error is then not
  // counted.
  host.answers[kMsgCompileError] = 1;
  const int32_t before = ktlErrorCount();
  EXPECT_EQ(ktlGuarded([] { ktlRaiseError(9); }), kTrapRuntimeError) << "the host aborts";
  EXPECT_EQ(ktlErrorCount(), before);
  // pos is a local variable, so the state must let go of it before the test returns.
  st->compilerSession = nullptr;
}

TEST_F(Errors, TheTwentySecondErrorIsTooManyErrors) {
  // Code 42 jumps, so each raise needs its own guard for the loop to go on. The 22nd still raises
  // the count to 22, but the error object then holds code 18 instead of 42.
  for (int n = 1; n <= 22; ++n) ktlGuarded([] { ktlRaiseError(42, "again"); });
  EXPECT_EQ(ktlErrorCount(), 22);
  EXPECT_EQ(ktlErrObj()->code, 18);
}

TEST_F(Errors, SilentModeLeavesOnlyTheText) {
  // While the depth is above 0 the text goes to a buffer in the state: the table's text, a space
  // and the detail. The host gets no message and the error is not counted.
  st->silentErrorDepth = 1;
  EXPECT_EQ(ktlGuarded([] { ktlRaiseError(42, "abc"); }), kTrapRuntimeError);
  EXPECT_TRUE(host.codes.empty());
  EXPECT_EQ(std::string(st->silentErrorText), cp("Ошибка выполнения abc"));
  EXPECT_EQ(st->silentErrorCode, 42);
  EXPECT_EQ(ktlErrorCount(), 0);
  // Code 9 returns 0 in normal mode, but in silent mode it jumps like the others.
  EXPECT_EQ(ktlGuarded([] { ktlRaiseError(9); }), kTrapRuntimeError) << "always 4";
  // The text is cut to 511 characters: 700 letters and the table's text in front of them do not
  // fit.
  const std::string longText(700, 'x');
  ktlGuarded([&] { ktlRaiseError(42, longText.c_str()); });
  EXPECT_EQ(std::strlen(st->silentErrorText), 511u);
  st->silentErrorDepth = 0;
}

TEST_F(Errors, AnErrorHandlerTakesTheErrorExceptAUserBreak) {
  // With a handler active the error is stored in the error object and jumps as usual, but is
  // neither shown nor counted.
  st->errorHandlerDepth = 1;
  EXPECT_EQ(ktlGuarded([] { ktlRaiseError(42, "handled"); }), kTrapRuntimeError);
  EXPECT_TRUE(host.sent({kMsgShowError}).empty());
  EXPECT_EQ(ktlErrorCount(), 0) << "the handler deals with it";
  EXPECT_EQ(ktlErrObj()->code, 42);
  // Code 17 is the user break: it is shown and counted in spite of the handler. The count is 1
  // because the handled error before it added nothing.
  ktlGuarded([] { ktlRaiseError(17); });
  EXPECT_EQ(host.sent({kMsgShowError}).size(), 1u);
  EXPECT_EQ(ktlErrorCount(), 1);
  st->errorHandlerDepth = 0;
}

TEST_F(Errors, WithoutATrapTheRaiserAnswersItsCode) {
  // No ktlGuarded stands around this call, so there is nowhere to jump to. The trap code comes
  // back as the result, and callers have to look at it.
  EXPECT_EQ(ktlRaiseError(42, "no trap"), kTrapRuntimeError);
  EXPECT_EQ(ktlErrObj()->code, 42);
}

TEST_F(Errors, RunErrorPrintsTheCurrentErrorAndRethrows) {
  // Puts code 64 into the error object. Code 63 raised below is not stored as an error itself; it
  // works on the one held here.
  ktlGuarded([] { ktlRaiseError(64, "overflow"); });
  host.codes.clear();
  // Chooses the code with which 63 jumps on: kTrapExit instead of the usual runtime trap.
  ktlErrObjSetRethrow(kTrapExit);
  EXPECT_EQ(ktlGuarded([] { ktlRaiseError(63); }), kTrapExit);
  EXPECT_EQ(host.sent({kMsgShowError}).size(), 1u);
  EXPECT_EQ(ktlErrObj()->code, 64) << "nothing else happens";
  // The 1 comes from the first raise; showing the same error again does not add to the count.
  EXPECT_EQ(ktlErrorCount(), 1);
  // After the reset there is no error to print, so 63 sends no message and jumps with the runtime
  // trap, no longer with kTrapExit.
  ktlErrObjReset();
  host.codes.clear();
  EXPECT_EQ(ktlGuarded([] { ktlRaiseError(63); }), kTrapRuntimeError);
  EXPECT_TRUE(host.codes.empty()) << "no error held";
}

TEST_F(Errors, PrintingFollowsTheHostsAnswerToTheShowMessage) {
  ScriptValue err = stringCell("err text");
  ktlErrObjSetErrValue(&err);
  // Cleared right after the hand-over: the text still reaches the host below, so the error object
  // does not depend on this cell.
  ktlValClear(&err);
  ktlSetAxError("ax", 0x1F, 0);
  ScriptErrShow shown{};
  std::string errText;
  int showAnswer = 0;
  // Replaces the fixture's handler, so records and texts stay empty in this test. showAnswer is
  // captured by reference, which lets later steps change the reply without a new handler.
  host.onMessage = [&](int code, void* data) {
    if (code == kMsgShowError) {
      shown = *static_cast<ScriptErrShow*>(data);
      return showAnswer;
    }
    if (code == kMsgErrText) errText = static_cast<const char*>(data);
    return 0;
  };
  const ScriptErrRec rec{42, 3, 4, "m.mac", "detail", 1};
  ktlPrintError(&rec);
  // With a reply of 0 printing runs through all its steps. The error value and the extra
  // information have a message each, and the flags in the show message announce them.
  EXPECT_EQ(host.codes, (std::vector<int>{kMsgErrorSource, kMsgShowError, kMsgErrText,
                                          kMsgExtraInfo, kMsgErrorPrinted}));
  EXPECT_EQ(shown.kind, 2);
  EXPECT_EQ(shown.errText, 1);
  EXPECT_EQ(shown.extraInfo, 1);
  EXPECT_EQ(shown.record, &rec);
  EXPECT_STREQ(shown.extra->text, "ax");
  EXPECT_EQ(errText, "err text");
  EXPECT_EQ(ktlErrorListCount(), 0) << "message 14 answered 0";

  // A reply of 1 to the last message puts the record into the list, which now holds 1.
  host.answers[kMsgErrorPrinted] = 1;
  ktlPrintError(&rec);
  EXPECT_EQ(ktlErrorListCount(), 1);

  // The error value and extra information are still set, but a user break sends neither. Its last
  // message is answered with 1, so the list grows to 2.
  const ScriptErrRec userBreak{17, -1, -1, "m.mac", "", 1};
  host.codes.clear();
  ktlPrintError(&userBreak);
  EXPECT_EQ(host.codes, (std::vector<int>{kMsgErrorSource, kMsgShowError, kMsgErrorPrinted}));

  // Replies 2 and 5 both end printing after the show message. Reply 2 also lists the record, from
  // 2 to 3; reply 5 does not, so the number stays at 3.
  for (const auto& [answer, listed] : std::vector<std::pair<int, int>>{{2, 3}, {5, 3}}) {
    showAnswer = answer;
    host.codes.clear();
    ktlPrintError(&rec);
    EXPECT_EQ(host.codes, (std::vector<int>{kMsgErrorSource, kMsgShowError})) << answer;
    EXPECT_EQ(ktlErrorListCount(), listed) << answer;
  }
  // Reply 2 would list the record, but its empty module name keeps it out.
  const ScriptErrRec noModule{42, -1, -1, "", "", 1};
  showAnswer = 2;
  ktlPrintError(&noModule);
  EXPECT_EQ(ktlErrorListCount(), 3) << "a record without module is not listed";
}

TEST_F(Errors, TheDebuggerResultSetWhilePrintingIsTheJump) {
  host.onMessage = [&](int code, void*) {
    // The host sets the result in the middle of printing, as a debugger would. Code 9 otherwise
    // returns without a jump, so the trap seen below comes from this value alone.
    if (code == kMsgShowError) st->debuggerResult = reinterpret_cast<void*>(intptr_t(8));
    return 0;
  };
  EXPECT_EQ(ktlGuarded([] { ktlRaiseError(9); }), kTrapDebuggerStop);
}

TEST_F(Errors, TheListAndItsCursor) {
  const ScriptErrRec recs[] = {
      {1, 1, 1, "a", "one", 1}, {2, 2, 2, "b", "two", 1}, {3, 3, 3, "c", "three", 0}};
  // Reply 2 to the show message lists a record at once, so the list fills in the order of
  // printing.
  host.answers[kMsgShowError] = 2;
  for (const ScriptErrRec& r : recs) ktlPrintError(&r);
  ASSERT_EQ(ktlErrorListCount(), 3);
  EXPECT_STREQ(ktlErrorAt(2)->text, "three");
  EXPECT_EQ(ktlErrorAt(2)->flag, 0);
  EXPECT_EQ(ktlErrorAt(3), nullptr);
  // Adding records does not move the cursor; it is null until a step sets it.
  EXPECT_EQ(ktlGetErrorCursor(), nullptr);
  EXPECT_EQ(ktlErrorNext()->code, 1) << "next starts at the first";
  EXPECT_EQ(ktlErrorNext()->code, 2);
  EXPECT_EQ(ktlErrorNext()->code, 3);
  // Stepping past the end answers null but leaves the cursor on the third record, so the step back
  // gives the second.
  EXPECT_EQ(ktlErrorNext(), nullptr);
  EXPECT_EQ(ktlGetErrorCursor()->code, 3) << "the cursor stays at the end";
  EXPECT_EQ(ktlErrorPrev()->code, 2);
  ktlSetErrorCursor(nullptr);
  EXPECT_EQ(ktlErrorPrev()->code, 3) << "previous starts at the last";
  // First moves the cursor as well as answering, which is why the previous step from there finds
  // nothing.
  EXPECT_EQ(ktlErrorFirst()->code, 1);
  EXPECT_EQ(ktlErrorPrev(), nullptr);
  EXPECT_EQ(ktlErrorLast()->code, 3);
  int visited = 0;
  // A callback result other than 0 stops the walk and becomes the answer: the second record gives
  // 7, so the third is not visited.
  EXPECT_EQ(ktlErrorForEach(
                [](ScriptErrItem* item, void* n) {
                  ++*static_cast<int*>(n);
                  return item->code == 2 ? 7 : 0;
                },
                &visited),
            7);
  EXPECT_EQ(visited, 2);

  st->errorCount = 0;  // listed errors an error handler took are freed as well
  // Clearing must empty the list even though the counter already says 0, drop the cursor and set
  // the exit kind back to 0.
  st->exitKind = 2;
  ktlClearErrors();
  EXPECT_EQ(ktlErrorCount(), 0);
  EXPECT_EQ(ktlErrorListCount(), 0);
  EXPECT_EQ(ktlGetErrorCursor(), nullptr);
  EXPECT_EQ(st->exitKind, 0);
}

// The error object through its method table, as scripts reach it.
class ErrorObject : public Errors {
 protected:
  // The returned cell belongs to the caller, who has to clear it when it can hold a string. id is
  // optional and receives the member number.
  ScriptValue get(const char* name, int32_t* id = nullptr) {
    ScriptValue out;
    ktlValInit(&out);
    EXPECT_EQ(table()->getPropByName(ktlErrObj(), name, &out, id), 0) << name;
    return out;
  }
  // Copies the string before clearing the cell that holds it. A cell of another type gives an
  // empty text.
  std::string getText(const char* name) {
    ScriptValue v = get(name);
    std::string t = v.type == kValString ? v.s : "";
    ktlValClear(&v);
    return t;
  }
  int32_t getInt(const char* name) {
    ScriptValue v = get(name);
    // -999 marks a wrong type; -1 would not do, since it is a genuine value of Line.
    return v.type == kValInteger ? v.i : -999;
  }
  const ExtObjTable* table() { return ktlObjTable(ktlErrObj()); }
};

TEST_F(ErrorObject, PropertiesOfTheCurrentError) {
  // The guard catches the jump, and the error stays in the object for the reads below. Names are
  // looked up without regard to case, hence the mixed spellings.
  ktlGuarded([] { ktlRaiseError(42, "abc"); });
  EXPECT_EQ(getInt("Code"), 42);
  EXPECT_EQ(getText("message"), cp("Error: Ошибка выполнения abc"));
  EXPECT_EQ(getText("MODULE"), "");
  EXPECT_EQ(getInt("Line"), -1);
  EXPECT_EQ(getInt("AxCode"), 0);
  EXPECT_EQ(getText("AxMes"), "Unknown error");
  // The first code is 0, so AxCode falls back to the second, and the text gets that code in front
  // in hexadecimal: 0x2A gives "(2A) ".
  ktlSetAxError("bridge failed", 0, 0x2A);
  EXPECT_EQ(getInt("AxCode"), 0x2A) << "the second code when the first is 0";
  EXPECT_EQ(getText("AxMes"), "(2A) bridge failed");
  ScriptValue err = intCell(5);
  ktlErrObjSetErrValue(&err);
  ScriptValue copy = get("Err");
  EXPECT_EQ(ktlValCompare(&copy, &err), 0);

  int32_t id = -1;
  // Besides the value, the lookup by name yields the member number. Properties have numbers 0 to 6
  // and Clear has 7, which explains the ids used below.
  ScriptValue v = get("axmes", &id);
  EXPECT_EQ(id, 5);
  ktlValClear(&v);
  ScriptValue out;
  ktlValInit(&out);
  EXPECT_EQ(table()->getPropById(ktlErrObj(), 3, &out), 0);
  EXPECT_EQ(out.i, -1);
  // Number 7 is a method, so reading it as a property by number fails with -1, while the lookup by
  // name answers 1 to tell a method from an unknown name.
  EXPECT_EQ(table()->getPropById(ktlErrObj(), 7, &out), -1);
  EXPECT_EQ(table()->getPropByName(ktlErrObj(), "nothing", &out, &id), -1);
  EXPECT_EQ(table()->getPropByName(ktlErrObj(), "clear", &out, &id), 1) << "a method";
  EXPECT_EQ(table()->setPropById(ktlErrObj(), 0, &err), -1) << "read-only";
  EXPECT_EQ(table()->setPropByName(ktlErrObj(), "Code", &err, &id), -1);
  EXPECT_STREQ(table()->className(ktlErrObj()), "TKtlError");
  for (int32_t member = 0; member <= 6; ++member)
    EXPECT_EQ(table()->memberKind(ktlErrObj(), member, nullptr), 1);
  EXPECT_EQ(table()->memberKind(ktlErrObj(), 7, nullptr), -1);

  EXPECT_EQ(table()->callById(ktlErrObj(), -3), 0) << "construction does nothing";
  EXPECT_EQ(getInt("Code"), 42);
  EXPECT_EQ(table()->callById(ktlErrObj(), 9), -1);
  // Clear resets the object: the code goes to 0, the extra text to its default and the error value
  // to undefined.
  EXPECT_EQ(table()->callByName(ktlErrObj(), "CLEAR", &id), 0);
  EXPECT_EQ(getInt("Code"), 0);
  EXPECT_EQ(getText("AxMes"), "Unknown error");
  ScriptValue cleared = get("Err");
  EXPECT_EQ(cleared.type, kValUndefined);
  for (ScriptValue* c : {&err, &copy, &out}) ktlValClear(c);
}

// The type information of the seven read-only properties and Clear, as
// listings and the object bridge ask for it.
TEST_F(ErrorObject, TypeInformationComesFromTheMemberTables) {
  void* e = ktlErrObj();
  KtlMemberCounts counts{};
  // Message 100 fills in the counts. The method group holds Clear and a getter for each of the 7
  // properties, so 8 entries.
  ASSERT_EQ(table()->message(e, 100, &counts), 0);
  EXPECT_EQ(counts.accessors, 7);
  EXPECT_EQ(counts.propertyGroup, 7);
  EXPECT_EQ(counts.methods, 1);
  EXPECT_EQ(counts.methodGroup, 1 + 7) << "one getter for each read-only property";
  // Messages 102 and 104 go by index, 105 by member number, so its index is -1. In the method
  // group Clear stands at index 0 and the getters follow, shifting them by one: index 7 is the
  // getter of member 6. Kind 1 is the method, 2 a getter, 10 a property.
  const struct {
    int message, index, id;
    const char* name;
    int kind;
  } rows[] = {
      {102, 0, 0, "Code", 10},     {102, 6, 6, "Err", 10},    {104, 0, 7, "Clear", 1},
      {104, 1, 0, "Code", 2},      {104, 7, 6, "Err", 2},     {105, -1, 5, "AxMes", 2},
      {105, -1, 7, "Clear", 1},
  };
  for (const auto& r : rows) {
    KtlMemberInfo info{};
    info.index = r.index;
    info.id = r.id;
    ASSERT_EQ(table()->message(e, r.message, &info), 0) << r.message << " " << r.index;
    EXPECT_EQ(info.id, r.id) << r.message << " " << r.index;
    if (r.message != 105) {
      EXPECT_STREQ(info.name, r.name) << r.message << " " << r.index;
    }
    EXPECT_EQ(info.kind, r.kind) << r.message << " " << r.index;
  }
  KtlMemberInfo past{};
  // The first index past each group must fail: 7 for the properties 0 to 6, and 8 for the method
  // group 0 to 7. A message number the object does not know gives -1 as well.
  past.index = 7;
  EXPECT_EQ(table()->message(e, 102, &past), -1);
  past.index = 8;
  EXPECT_EQ(table()->message(e, 104, &past), -1) << "no setters: M + P entries";
  EXPECT_EQ(table()->message(e, 3, &past), -1);
}

TEST_F(ErrorObject, ReleasesOnlyCountAndBuffersAreCut) {
  TKtlError* e = ktlErrObj();
  // The count stops at 0 on a second release, and reaching 0 does not destroy the object: e is
  // read again below.
  EXPECT_EQ(table()->addRef(e), 1);
  EXPECT_EQ(table()->release(e), 0);
  EXPECT_EQ(table()->release(e), 0);
  const std::string longText(200, 'd');
  ktlGuarded([&] { ktlRaiseError(42, longText.c_str()); });
  // Detail and extra text are cut to 79 characters, so 200 letters lose their end without an
  // error.
  EXPECT_EQ(std::strlen(e->text), 79u);
  ktlSetAxError(longText.c_str(), 1, 2);
  EXPECT_EQ(std::strlen(e->extra), 79u);
}

TEST_F(ErrorObject, TheErrorLineForTheHostsErrorSource) {
  char line[256];
  ktlGuarded([] { ktlRaiseError(42, "abc"); });
  ktlErrorLine(line, sizeof line);
  // Without a module the line starts with "error" and the code; with one, as below, it starts with
  // file and position and the word is ERROR. Table text, a space and the detail follow in both.
  EXPECT_EQ(std::string(line), cp("error 42: Ошибка выполнения abc"));
  ScriptModule module = ktltest::stackModule("m", "m.mac");
  ScriptCompilePos pos{5, 6, 5, 2, 5, 1, "", &module};
  st->compilerSession = &pos;
  st->compiling = 1;
  // While compiling, code 9 returns without a jump, so no guard is needed.
  ktlRaiseError(9);
  ktlErrorLine(line, sizeof line);
  // The detail is empty, but the space before it stays at the end. The first word of text 9 ends
  // in a Latin o in the table, and the expected text has to match that byte.
  EXPECT_EQ(std::string(line), cp("m.mac(5,6): ERROR 9: пропущенo имя макро модуля "));
  // The size includes the terminator: 8 bytes leave room for the 7 characters "m.mac(5".
  char small[8];
  ktlErrorLine(small, sizeof small);
  EXPECT_STREQ(small, "m.mac(5");
  st->compilerSession = nullptr;
  EXPECT_EQ(ktlShowError(), -1) << "the host offers no error source";
}

TEST_F(ErrorObject, BridgeCodeTwentyTwoIsAUserBreak) {
  // Code 22 from the bridge is turned into error 17 and jumps with 9, the trap of a user break.
  // ktcomRaise keeps the code it is given, so 56 jumps with the ordinary 4.
  EXPECT_EQ(ktlGuarded([] { ktcomSetError(22); }), 9);
  EXPECT_EQ(ktlErrObj()->code, 17);
  EXPECT_EQ(ktlGuarded([] { ktcomRaise(56, "create", 5); }), 4);
  EXPECT_EQ(ktlErrObj()->code, 56);
}

}  // namespace
