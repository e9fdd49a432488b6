// libmpdec, the decimal engine behind Python's decimal module, over the
// operands of decimaloperands.h, beside Numeric96_t: add, multiply, divide,
// round to 2 decimals half away from zero, text to value and back.  The
// context keeps 29 digits, what the 96-bit mantissa of Numeric96_t holds at
// most, and rounds half away from zero as Numeric96_t does.
#include <benchmark/benchmark.h>
#include <mpdecimal.h>

#include <vector>

#include "decimaloperands.h"

namespace {

struct MpdOperands {
  mpd_context_t context;
  std::vector<mpd_t*> a, b, divisors;
};

const MpdOperands& operands() {
  static const MpdOperands ops = [] {
    const DecimalOperands& o = decimalOperands();
    MpdOperands r;
    mpd_defaultcontext(&r.context);
    r.context.prec = 29;
    r.context.round = MPD_ROUND_HALF_UP;
    auto parse = [&](const std::string& text) {
      mpd_t* v = mpd_qnew();
      uint32_t status = 0;
      mpd_qset_string(v, text.c_str(), &r.context, &status);
      return v;
    };
    for (int i = 0; i < DecimalOperands::kCount; ++i) {
      r.a.push_back(parse(o.aText[i]));
      r.b.push_back(parse(o.bText[i]));
      r.divisors.push_back(parse(o.divisorText[i]));
    }
    return r;
  }();
  return ops;
}

using MpdBinary = void (*)(mpd_t*, const mpd_t*, const mpd_t*, const mpd_context_t*, uint32_t*);

void mpdBinary(benchmark::State& state, MpdBinary op, bool byDivisor) {
  const MpdOperands& o = operands();
  mpd_t* out = mpd_qnew();
  eachOperand(state, [&](int i) {
    uint32_t status = 0;
    op(out, o.a[i], byDivisor ? o.divisors[i] : o.b[i], &o.context, &status);
    benchmark::DoNotOptimize(out->data);
  });
  mpd_del(out);
}

void BM_MpdecAdd(benchmark::State& s) { mpdBinary(s, mpd_qadd, false); }
void BM_MpdecMul(benchmark::State& s) { mpdBinary(s, mpd_qmul, false); }
void BM_MpdecDiv(benchmark::State& s) { mpdBinary(s, mpd_qdiv, true); }

void BM_MpdecRound(benchmark::State& state) {
  const MpdOperands& o = operands();
  mpd_t* out = mpd_qnew();
  eachOperand(state, [&](int i) {
    uint32_t status = 0;
    mpd_qrescale(out, o.a[i], -2, &o.context, &status);
    benchmark::DoNotOptimize(out->data);
  });
  mpd_del(out);
}

void BM_MpdecParse(benchmark::State& state) {
  const DecimalOperands& texts = decimalOperands();
  const MpdOperands& o = operands();
  mpd_t* out = mpd_qnew();
  eachOperand(state, [&](int i) {
    uint32_t status = 0;
    mpd_qset_string(out, texts.aText[i].c_str(), &o.context, &status);
    benchmark::DoNotOptimize(out->data);
  });
  mpd_del(out);
}

void BM_MpdecText(benchmark::State& state) {
  const MpdOperands& o = operands();
  eachOperand(state, [&](int i) {
    char* text = mpd_to_sci(o.a[i], 0);
    benchmark::DoNotOptimize(text);
    mpd_free(text);
  });
}

BENCHMARK(BM_MpdecAdd);
BENCHMARK(BM_MpdecMul);
BENCHMARK(BM_MpdecDiv);
BENCHMARK(BM_MpdecRound);
BENCHMARK(BM_MpdecParse);
BENCHMARK(BM_MpdecText);

}  // namespace
