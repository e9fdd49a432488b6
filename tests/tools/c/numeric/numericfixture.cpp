/*
 * Replaces the error handlers with recording ones for each test: SetUp clears the shared gReports
 * and saves the old handlers, the callbacks feed gReports through record, and TearDown puts the
 * old handlers back.
 */
#include "numericfixture.h"

namespace {

NumericReports gReports;

// The member pointer selects the counter to raise. Counters add up, while the other fields keep
// just the latest error.
int record(const Numeric96Err* e, int NumericReports::*counter) {
  ++(gReports.*counter);
  gReports.op = e->op;
  gReports.message = e->what();
  gReports.a = e->a;
  gReports.b = e->b;
  return 7;
}

int onInexact(Numeric96InexactErr* e) { return record(e, &NumericReports::inexact); }
int onOverflow(Numeric96OverflowErr* e) { return record(e, &NumericReports::overflow); }
int onDivByZero(Numeric96DivByZeroErr* e) { return record(e, &NumericReports::divByZero); }

}  // namespace

void NumericHandlers::SetUp() {
  gReports = NumericReports{};
  oldInexact_ = numericSetInexactHandler(onInexact);
  oldOverflow_ = numericSetOverflowHandler(onOverflow);
  oldDivByZero_ = numericSetDivByZeroHandler(onDivByZero);
}

void NumericHandlers::TearDown() {
  numericSetInexactHandler(oldInexact_);
  numericSetOverflowHandler(oldOverflow_);
  numericSetDivByZeroHandler(oldDivByZero_);
}

NumericReports& NumericHandlers::reports() { return gReports; }

Numeric96_t num(const char* text) {
  Numeric96_t v;
  numericParse(&v, text);
  return v;
}

std::string str(const Numeric96_t& v) { return numericToString(&v); }
