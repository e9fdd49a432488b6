// The process-wide print settings shared by the editor's printing and the
// script host: copies printed side by side (1), the form feed that ends a
// print (0 off; the script host sets 88), the print device or file (up to
// 80 characters, "LPT1"), the initialisation sequence (160 characters,
// control characters written as names such as "<ESC>"), the external
// editor (80 characters), the value handed to the external print procedure
// (64), the name of the stored initialisation sequence (15 characters) and
// the banner file sent before a print (its folder and its name).
// prnDefaultDevice sets the device for the application start: "NET" with a
// terminal attached, else "LPT1" (no terminal version to make it "DEF").
// printSettingsSave keeps a copy of the whole record; printSettingsRestore
// puts one back and hands its external editor to the editor's second
// external-program slot.  printSettingsEqual compares the texts as texts.
// toolsCfgDiffers answers 1 when a record differs from the current one in
// any field, its texts compared over their whole width (bytes after the
// terminating zero too), else 0.
#pragma once

#include <cstdint>

struct PrintSettings {
  uint8_t copiesAcross = 1;
  uint8_t formFeed = 0;
  char device[81] = "LPT1";
  char initSequence[161] = "";
  char externalEditor[81] = "";
  uint16_t externalArgument = 64;
  char initPreset[16] = "";
  char bannerFolder[161] = "";
  char bannerName[161] = "";
};

PrintSettings& printSettings();
void prnDefaultDevice();
PrintSettings printSettingsSave();
void printSettingsRestore(const PrintSettings& copy);
bool printSettingsEqual(const PrintSettings& a, const PrintSettings& b);
int toolsCfgDiffers(const PrintSettings& other);
