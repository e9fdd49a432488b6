// The progress indicator: boxes with counts, a bar, the percentage and the
// times, nested up to three levels (deeper levels are counted, not shown).
//
// progressStart (total, unused word, title) opens one more level: for a
// total of -1 (indefinite) a 33 x 7 box with a rotating pattern, else a
// 58 x 8 box with a 53-cell bar; level 1 centred, each deeper one 2 columns
// right and 7 rows below the one before; the status line shows
// " ~CtrlBrk~ для прекращения обработки".  progressStep (count) redraws
// only when count / period changes (period total / 1000, at least 1; 1 for
// an indefinite total): the bar of min (count, total) / total x 53 full
// blocks, the percentage, for every shown level the elapsed time and, for a
// known total, the remaining (total - count) / count x elapsed + 1 s; the
// pattern moves at most every 100 ms.  progressEnd closes the current
// level, putting the bottom row back.
#pragma once

#include <cstdint>

void progressStart(int32_t total, int32_t unused, const char* title);
void progressStep(int32_t count);
void progressEnd();
int progressDepth();
