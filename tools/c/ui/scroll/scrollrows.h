// The row enter and leave protocol of a scroll panel's row procedure.
//
// scrollEnterRow (list): 529 to the row procedure (kStyleRowEntered set,
// kStyleRowLeft cleared).  scrollEnterRowMsg: 531 first, then the same.
// scrollLeaveRow (list): 530 to the row procedure; any answer but 530
// keeps the row (0).  Otherwise the row is left (kStyleRowLeft), 532 goes
// out and, with the re-enter setting on, an answer other than 532 enters
// the row again; 1.  scrollLeaveRowCheck (list): 1 when the cursor may
// move: no rows, no row procedure, the row not entered or already left,
// or scrollLeaveRow allowed it.
#pragma once

#include "ui/scroll/scrollpanel.h"

void scrollEnterRow(ScrollPanel* list);
void scrollEnterRowMsg(ScrollPanel* list);
int scrollLeaveRow(ScrollPanel* list);
int scrollLeaveRowCheck(ScrollPanel* list);
