// The program's end: appExit by levels, and the handlers that end a
// program after a fault, a terminate or through the console start.
#include "ui/app/appexit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>

#include "faults.h"
#include "ui/app/apphandlers.h"
#include "ui/app/conmainrun.h"
#include "ui/app/exitproc.h"
#include "ui/app/ktrtl.h"

namespace {

void sayNegative() { std::fprintf(stderr, "[negative]"); }
void sayZero() { std::fprintf(stderr, "[zero]"); }
void sayHigh() { std::fprintf(stderr, "[high]"); }

// Registers one procedure below zero, one at zero and one far above, so that the tags on stderr
// show both which of them ran and in what order.
void endWith(int level, int code) {
  KTRTLInit();
  exitProcAddPrio(sayNegative, -1);
  exitProcAddPrio(sayZero, 0);
  exitProcAddPrio(sayHigh, 9999);
  appExit(level, code);
}

// Level -1 replaces the code 9 with 3 and runs the -1 procedure alone. Level -2 does not reach
// even that one, so nothing is printed.
TEST(AppExit, ANegativeLevelRunsOnlyTheNegativeProceduresAndEndsWithThree) {
  EXPECT_EXIT(endWith(-1, 9), testing::ExitedWithCode(3), "^\\[negative\\]$");
  EXPECT_EXIT(endWith(-2, 0), testing::ExitedWithCode(3), "^$");
}

// Procedures from zero upwards run first in rising order, and the negative one comes last although
// it was registered first.
TEST(AppExit, ALevelOfZeroOrMoreRunsEveryProcedureAndEndsWithTheCode) {
  EXPECT_EXIT(endWith(0, 9), testing::ExitedWithCode(9), "^\\[zero\\]\\[high\\]\\[negative\\]$");
  EXPECT_EXIT(endWith(5, 0), testing::ExitedWithCode(0), "^\\[zero\\]\\[high\\]\\[negative\\]$");
}

int faultingBody(int, char**) { return readNull(); }

// Quiet after the start: the hook is installed but shows nothing.
void faultUnderTheApplication(bool quiet) {
  appStartHandlers();
  fatalSetQuiet(quiet);
  char program[] = "program";
  char* argv[] = {program, nullptr};
  // The fault happens inside the body, so it passes through conMainRun and the handlers installed
  // above.
  conMainRun(1, argv, faultingBody, 0);
}

TEST(AppHandlers, AFaultInTheBodyShowsTheFatalReportAndEndsWithThree) {
  EXPECT_EXIT(faultUnderTheApplication(false), testing::ExitedWithCode(3),
              "Exception Handler\n.* \\(code 4, native code 0xC0000005\\)\n"
              "Abnormal program termination");
  // Quiet removes the report but not the ending: the exit code is still 3.
  EXPECT_EXIT(faultUnderTheApplication(true), testing::ExitedWithCode(3), "^$");
}

// Without the installed handler std::terminate would abort by signal, and ExitedWithCode would not
// match.
TEST(AppHandlers, TerminateShowsItsMessageAndEndsWithThree) {
  EXPECT_EXIT(
      {
        appStartHandlers();
        std::terminate();
      },
      testing::ExitedWithCode(3), "Terminate Handler\nAbnormal program termination");
}

}  // namespace
