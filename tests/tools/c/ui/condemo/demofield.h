// condemo's sub-commands of field values and the field editor:
//   valtext TYPE VALUE WIDTH DEC [--edit] [--state S]
//                       the value's text as "[text]"
//   valfrom TYPE DEC TEXT
//                       the value the text stores, written as VALUE is
//   valcheck TYPE DEC WIDTH TEXT [--state S]
//                       valCheckText's answer
//   edit TYPE VALUE --width W [--len L] [--picture P]
//                       edits an input field at the top left until Enter
//                       (or Esc), then prints the value it holds; with a
//                       picture through the formatter the formatting
//                       library makes of it
// VALUE: integers and floating numbers as decimal numbers (the stored
// number, before any implied point), money types as amounts in units, old
// money types as counts of minor units, dates dd.mm.yyyy, times
// hh:mm:ss.hh, strings as given; texts that are not stored print
// "refused".  Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoFieldCommand(const std::vector<std::string>& args);

// A VALUE stored into a value buffer of at least kDemoValueSize bytes (a
// usage error when it is not one of the type's), and written back as VALUE
// is; strings (FT_STRING, FT_SNR, FT_NUMSTR) are stored by the caller.
inline constexpr int kDemoValueSize = 64;
void demoStoreValue(void* value, int type, int dec, const std::string& text);
std::string demoWrittenValue(const void* value, int type, int dec);
bool demoStringType(int type);
