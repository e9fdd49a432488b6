// The terminal back end against the plain way of doing its two jobs:
//   - output: ConTermFrame's full repaint and its diff against a minimal
//     SGR writer of the same grid (a cursor move per row, the full colour
//     pair at each attribute change, the same glyphs); the bytes written
//     are the counter "bytes";
//   - input: ConTermDecoder (scrub, libtermkey, our table) against
//     libtermkey alone splitting the same bytes into keys.
#include <benchmark/benchmark.h>
#include <termkey.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/contermkeys.h"
#include "console/contermoutput.h"

namespace {

// A screen as the suite draws them: a frame, runs of text in a few
// colours, a highlighted bar, Cyrillic and box-drawing bytes.
std::vector<ConCell> screenOf(ConSize size) {
  std::vector<ConCell> grid(static_cast<std::size_t>(size.cols) * size.rows);
  const uint8_t text[] = "Balance \xa1\xa0\xab\xa0\xad\xe1 1234.56 \xb3\xc4\xda";
  for (int y = 0; y < size.rows; ++y)
    for (int x = 0; x < size.cols; ++x) {
      const bool edge = y == 0 || x == 0 || y == size.rows - 1 || x == size.cols - 1;
      const bool bar = y == size.rows / 2;
      const uint8_t attr = edge ? 0x1F : bar ? 0x30 : (x / 12) % 3 == 0 ? 0x1E : 0x17;
      const uint8_t ch = edge ? 0xCD : text[(x + y) % (sizeof text - 1)];
      grid[static_cast<std::size_t>(y) * size.cols + x] = {ch, attr};
    }
  return grid;
}

// The minimal writer: CUP at each row, the colour pair at each change.
std::string minimalRepaint(const std::vector<ConCell>& grid, ConSize size,
                           const ConDisplayTable& table) {
  std::string out;
  int attr = -1;
  char buf[32];
  for (int y = 0; y < size.rows; ++y) {
    out.append(buf, std::snprintf(buf, sizeof buf, "\x1b[%d;1H", y + 1));
    for (int x = 0; x < size.cols; ++x) {
      const ConCell cell = grid[static_cast<std::size_t>(y) * size.cols + x];
      if (cell.attr != attr) {
        attr = cell.attr;
        out += "\x1b[" + conTermSgrParams(cell.attr, false) + "m";
      }
      conAppendUtf8(out, table.glyph[cell.ch]);
    }
  }
  return out;
}

ConSize sizeArg(const benchmark::State& state) {
  return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
}

void BM_FrameRepaint(benchmark::State& state) {
  const ConSize size = sizeArg(state);
  const auto grid = screenOf(size);
  const ConDisplayTable table = conDefaultDisplay();
  std::size_t bytes = 0;
  for (auto _ : state) {
    ConTermFrame frame(false);
    std::string out;
    frame.render(grid, size, {0, 0, false, 25}, table, size, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_MinimalRepaint(benchmark::State& state) {
  const ConSize size = sizeArg(state);
  const auto grid = screenOf(size);
  const ConDisplayTable table = conDefaultDisplay();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = minimalRepaint(grid, size, table);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Changes range(2) cells spread over the screen, then renders the diff.
void BM_FrameChangedCells(benchmark::State& state) {
  const ConSize size = sizeArg(state);
  auto grid = screenOf(size);
  const ConDisplayTable table = conDefaultDisplay();
  const auto changed = static_cast<std::size_t>(state.range(2));
  const std::size_t step = grid.size() / changed;
  ConTermFrame frame(false);
  std::string out;
  frame.render(grid, size, {0, 0, false, 25}, table, size, out);
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < changed; ++i) grid[i * step].attr ^= 0x40;
    out.clear();
    frame.render(grid, size, {0, 0, false, 25}, table, size, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["bytes/cell"] = static_cast<double>(bytes) / static_cast<double>(changed);
}

BENCHMARK(BM_FrameRepaint)->Args({80, 25})->Args({200, 60});
BENCHMARK(BM_MinimalRepaint)->Args({80, 25})->Args({200, 60});
BENCHMARK(BM_FrameChangedCells)
    ->Args({80, 25, 1})
    ->Args({80, 25, 10})
    ->Args({80, 25, 100})
    ->Args({80, 25, 1000})
    ->Args({200, 60, 1})
    ->Args({200, 60, 100})
    ->Args({200, 60, 12000});

// 10^6 bytes of what a terminal sends: letters, Cyrillic, Enter, function
// and navigation keys with modifiers, Alt+letter, SGR mouse reports.
std::string inputBytes() {
  const char* pieces[] = {"hello ",
                          "\xd0\x9f\xd1\x80\xd0\xb8",
                          "\r",
                          "\x1bOP",
                          "\x1b[1;5P",
                          "\x1b[15;2~",
                          "\x1b[A",
                          "\x1b[1;5D",
                          "\x1b"
                          "a",
                          "\x1b[<0;12;7M",
                          "\x1b[<0;12;7m",
                          "\x1b[<64;3;3M",
                          "\x7f",
                          "\x1b[3~",
                          "\t",
                          "\x1b[Z"};
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < 1000000; ++i)
    bytes += pieces[(i * 7 + i / 16) % (sizeof pieces / sizeof pieces[0])];
  bytes.resize(1000000);
  return bytes;
}

constexpr std::size_t kChunk = 4096;

void BM_DecodeInput(benchmark::State& state) {
  const std::string bytes = inputBytes();
  std::size_t events = 0;
  for (auto _ : state) {
    ConTermDecoder decoder("xterm-256color");
    std::vector<ConEvent> out;
    events = 0;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
      out.clear();
      decoder.push(bytes.data() + at, std::min(kChunk, bytes.size() - at), 0, out);
      events += out.size();
    }
  }
  state.counters["events"] = static_cast<double>(events);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

const char* sameTerminfo(const char* name, const char* value, void*) {
  if (std::strcmp(name, "key_mouse") == 0) return nullptr;
  if (std::strncmp(name, "key_f", 5) == 0 && std::atoi(name + 5) > 12) return nullptr;
  return value;
}

void BM_TermkeyAlone(benchmark::State& state) {
  const std::string bytes = inputBytes();
  std::size_t keys = 0;
  for (auto _ : state) {
    TermKey* tk =
        termkey_new_abstract("xterm-256color", TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_UTF8 |
                                                   TERMKEY_FLAG_CTRLC | TERMKEY_FLAG_NOSTART);
    termkey_hook_terminfo_getstr(tk, sameTerminfo, nullptr);
    termkey_start(tk);
    keys = 0;
    TermKeyKey key;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
      const char* chunk = bytes.data() + at;
      std::size_t left = std::min(kChunk, bytes.size() - at);
      while (left > 0) {
        const std::size_t took = termkey_push_bytes(tk, chunk, left);
        chunk += took;
        left -= took;
        while (termkey_getkey(tk, &key) == TERMKEY_RES_KEY) ++keys;
      }
    }
    termkey_destroy(tk);
  }
  state.counters["keys"] = static_cast<double>(keys);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_DecodeInput)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TermkeyAlone)->Unit(benchmark::kMillisecond);

}  // namespace
