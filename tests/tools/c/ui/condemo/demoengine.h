// condemo's sub-command of the panel engine:
//   panel 'X1 Y1 X2 Y2 FLAGS [STYLE]' ITEM... [--run [--log] [--values]]
// builds the panel, opens it with panelOpen (panel, 1), reads one key and
// closes it; with --run runs it by panelRun with a procedure that answers
// 530 to 530, -27 to Esc and every other code itself, and prints the
// result (with --log first every code the procedure got, on one line; with
// --values then every field's value, one a line, written as the edit
// command writes it).  Items (texts run to the item's end, UTF-8):
//   L:x:y:word:text                  a text label
//   B:x:y:w:h:frame                  a box label
//   F:kind:x:y:w:h:type:len:text     a field holding the text (a string
//                                    type) or the value it writes
//   K:key:width:right:text           a shown frame caption
//   T:text                           the title
//   S:text                           the status text (kept with the panel)
//   status TEXT          the status line shows the text; one key is read
//   waitwin TEXT         a wait window with the text; one key is read
//   progress TOTAL... COUNT
//                        one progress level per TOTAL (-1 indefinite), the
//                        innermost stepped to COUNT; one key is read
// Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoEngineCommand(const std::vector<std::string>& args);
