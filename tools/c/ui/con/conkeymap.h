// The key map "fs32.ini".  conLoadKeyMap (switch key, combination, platform
// mask) starts a record from its arguments and reads the file (found as
// every settings file is), key by key:
//   MASK, VIRTKEY, SHIFT   decimal: the record's platform mask, switch key
//                          and combination (Shift 3, Ctrl 4, Alt 8, or-ed);
//   RNORM, RSHIFT          the plain and Shift characters of the Russian
//   ALTRNORM, ALTRSHIFT    and the alternative table's 47 character keys,
//                          one a key in their order (a shorter value changes
//                          only its keys, characters past the 47th are not
//                          read);
//   USEALTTAB              "Y" or "y": the switch key cycles three layouts;
//   DEFLANG                decimal: the layout in force.
// A value that is no number changes nothing; other keys are ignored.  Then,
// when the mask has bit 4 (this system is of the NT family; bit 2 is the
// Windows 9x family's), the record's switch key and combination take
// effect.  Answers the switch key in force (0 = none).  A missing file
// leaves everything as it was.
#pragma once

int conLoadKeyMap(int switchKey, int combination, int platformMask);
