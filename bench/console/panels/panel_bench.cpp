// A 60 x 20 form (30 fields, 20 labels) opened, drawn and closed by the
// panel engine on the headless console, against conWriteCells of the same
// rectangle.  The counter "allocs" is the heap allocations per iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "alloccount.h"
#include "console/conheadless.h"
#include "ui/con/conopen.h"
#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/engine/panelopen.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"

namespace {

// Corners are inclusive: 69 - 10 + 1 = 60 columns and 21 - 2 + 1 = 20 rows.
constexpr int kX1 = 10, kY1 = 2, kX2 = 69, kY2 = 21;

void openConsole() {
  // The console is shared by the whole process and benchmark functions are entered repeatedly, so
  // the flag lets the first call alone install it.
  static bool open = false;
  if (open) return;
  open = true;
  conInstallBackend(std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}));
  conOpen(-1);
}

struct Form {
  Panel* panel = nullptr;
  std::vector<std::string> texts;

  Form() {
    panel = panelNew(0x0100, 30, 20, kX1, kY1, kX2, kY2, 0, kNoField, 0);
    panel->title = "Account";
    // Room for 20 labels and 30 values at once: no push_back reallocates, so pointers already
    // handed to the panel keep their target.
    texts.reserve(50);
    for (int i = 0; i < 20; ++i) {
      texts.push_back("Label " + std::to_string(i));
      panelAddLabel(panel, 0, texts.back().c_str(), 2 + (i % 2) * 28, 1 + i / 2);
    }
    for (int i = 0; i < 30; ++i) {
      texts.push_back("value " + std::to_string(i));
      // Pads the value with zeros to the 16 bytes announced to panelAddField. This comes before
      // data() is taken, since resizing may move the text.
      texts.back().resize(16, '\0');
      // Fields 9, 19 and 29 become buttons, the other 27 inputs.
      const uint8_t kind = i % 10 == 9 ? kFieldButton : kFieldInput;
      panelAddField(panel, kind, 0, 7, texts.back().data(), 16, 12 + (i % 3) * 16, 11 + i / 3 % 8,
                    12, 1, kNoField, kNoField, kNoField, kNoField, 0);
    }
  }
  ~Form() { panelFree(panel); }
};

void BM_PanelOpenDrawClose(benchmark::State& state) {
  openConsole();
  Form form;
  // Read after the form is built, so its strings and fields stay out of the count; kAvgIterations
  // then divides the difference by the iterations.
  long before = benchAllocations();
  for (auto _ : state) {
    panelOpen(form.panel, 1);
    panelClose(form.panel);
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(benchAllocations() - before),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PanelOpenDrawClose);

void BM_WriteCellsSameRectangle(benchmark::State& state) {
  openConsole();
  // One cell per position of the form's rectangle, 60 * 20 = 1200, allocated before the count
  // starts.
  std::vector<ConCell> cells(static_cast<std::size_t>((kX2 - kX1 + 1) * (kY2 - kY1 + 1)),
                             ConCell{' ', 0x70});
  long before = benchAllocations();
  for (auto _ : state) {
    conWriteCells(kX1, kY1, kX2, kY2, cells.data());
    benchmark::ClobberMemory();
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(benchAllocations() - before),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WriteCellsSameRectangle);

}  // namespace
