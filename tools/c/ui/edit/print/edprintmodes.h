// The print-mode panel "Режимы печати": edits a print settings record in
// place (device, copies across, the initialisation preset and sequence,
// the banner file, the external editor and the form feed).
//
// edPrintModes (settings, editorVariant) answers the key that closed the
// panel, negated: F9 (the values stay, the external editor goes into the
// editor's second external-program slot; with changes the copies count
// must be at least 1), Ctrl+F9 in the editor variant (as F9, then settings
// that differ from the process-wide ones become them and the
// settings-saved hook gets them), or Esc (without changes at once; with
// changes after the question "Параметры были изменены. Установить?" or, in
// the plain variant, "... Сохранить?": Да as F9, Нет puts the opening
// values back, Продолжить and Esc keep the panel open).  0 when the panel
// could not open.  edPrintModesPlain is the variant without the
// "Установить" button, whose "Сохранить" acts as F9.
//
// F3 on the banner asks for its file name ("Имя файла баннера"); a name
// that does not exist is refused ("Такого файла не существует").  F3 on the
// preset calls the preset chooser, Space there clears the preset and the
// sequence; while a chooser is installed the sequence is filled by it and
// not reached by moving through the fields.  Space (or a left-button
// release) on the form-feed mark toggles it.
#pragma once

#include "ui/app/printsettings.h"

inline constexpr int kEdPrintModesHelp = 305;

int edPrintModes(PrintSettings* settings, bool editorVariant);
int edPrintModesPlain(PrintSettings* settings);

// Process-wide hooks; each setter answers the one before (null: none).
// The preset chooser fills the preset name (15 characters) and the
// sequence (160 characters); the settings-saved hook gets the settings
// Ctrl+F9 made current.
using EdPresetChooser = void (*)(char* presetName, char* initSequence);
using EdSettingsSaved = void (*)(const PrintSettings* settings);
EdPresetChooser edSetPresetChooser(EdPresetChooser chooser);
EdSettingsSaved edSetSettingsSaved(EdSettingsSaved hook);
