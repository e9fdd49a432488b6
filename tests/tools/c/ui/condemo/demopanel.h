// condemo's sub-commands of the panel data model:
//   links grid C R      fields 5 wide at x = 10i, y = 2j, row-major
//   links row N         N fields in one row
//                       one line per field: "index prev next up down"
//   uicolor FLAGS ELEMENT WORD
//                       uiColor's attribute as 0x%02x
//   colorset TABLE SET  the 19 bytes of a set (table 0 colour, 1 monochrome
//                       with bright variants, 2 plain monochrome), hex
//   panelmode M1 M2     two modes applied to a fixed panel: "restored" when
//                       the kinds are the original ones, else the kinds
// Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoPanelCommand(const std::vector<std::string>& args);
