// The code-page built-ins of the "system" module.
//
// ansi_to_oem (ToOEM) and oem_to_ansi (ToANSI) convert byte for byte
// between the suite's ANSI (1251) and OEM (866) pages; with the thread's
// no-forced-conversion flag set the text comes back as it is unless the
// second argument is TRUE.  ansi_to_utf8, oem_to_utf8, utf8_to_oem and
// utf8_to_ansi go through UTF-16; a text that does not convert (bad UTF-8,
// a character the page lacks) gives "", as does any argument that is no
// text.
#pragma once

void ktlBiAnsiToOem();
void ktlBiOemToAnsi();
void ktlBiAnsiToUtf8();
void ktlBiOemToUtf8();
void ktlBiUtf8ToOem();
void ktlBiUtf8ToAnsi();
