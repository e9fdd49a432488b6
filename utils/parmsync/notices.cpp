/*
 * Converts to UTF-8 only for the standard streams; ShowMessageWindow gets its caption and text as
 * they came.
 */
#include "notices.h"

#include <cstdio>

#include "ansitext.h"
#include "progresswin.h"

void PrintBatchLine(std::string_view text) {
  std::printf("%s\n", Utf8Text(text).c_str());
  // Redirected output is block-buffered; without the flush a line could wait until exit.
  std::fflush(stdout);
}

void ShowErrorBox(std::string_view caption, std::string_view text) {
  if (!ShowMessageWindow(std::string(caption), std::string(text)))
    std::fprintf(stderr, "%s: %s\n", Utf8Text(caption).c_str(), Utf8Text(text).c_str());
}
