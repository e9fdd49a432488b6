// The filter panel "Параметры фильтрации": one row per candidate column
// (width above 0, a title), its operator and its value.
//
// sfCandidates (browser, &nameWidth): the candidate columns in order, and
// the width of the names (the longest title, kept within 20..40).
// filterPanelRun (browser, prompt, emptyText) -> 316 after F2 and F5, 361
// after Alt-F2 (only with a settings hook: the conditions are also saved,
// kind 101), 27 after Esc (the conditions of the panel's start put back),
// -1 when no panel could be made.  Null texts take the defaults.  On the
// operator column Space steps the operator, an operator character sets it
// (a row without a condition gets one), F3 picks it from a list; Del
// removes the row's condition; F5 removes every column condition; F2
// installs them and, unless the browser allows an empty list, stays open
// with emptyText while no record passes.  F5, F2 and Alt-F2 ask the
// browser for a full refresh.
#pragma once

#include <vector>

#include "ui/data/browse/browsepanel.h"

std::vector<int> sfCandidates(const BrowsePanel* browser, int* nameWidth);
int filterPanelRun(BrowsePanel* browser, const char* prompt, const char* emptyText);
