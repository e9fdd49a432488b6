// The process-wide print settings shared by the editor's printing and the
// script host: a flag byte (1), a mode byte (0, or 88 when the script host
// asks), the print device (up to 80 characters, "LPT1"), two texts of the
// script host and a last 16-bit value (64).  prnDefaultDevice sets the
// device for the application start: "NET" with a terminal attached, else
// "LPT1" (no terminal version to make it "DEF").  printSettingsSave and
// printSettingsRestore keep and put back a copy of the whole record.
#pragma once

#include <cstdint>

struct PrintSettings {
  uint8_t flag = 1;
  uint8_t mode = 0;
  char device[81] = "LPT1";
  char hostText[161] = "";
  char viewerCommand[81] = "";
  uint16_t value = 64;
};

PrintSettings& printSettings();
void prnDefaultDevice();
PrintSettings printSettingsSave();
void printSettingsRestore(const PrintSettings& copy);
