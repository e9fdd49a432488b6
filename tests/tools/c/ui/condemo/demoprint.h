// condemo's sub-commands of printing and reports:
//   print FILE DEVICE [--init S] [--copies N] [--ff] [--block L1 L2]
//         [--banner F] [--file] [--external]
//       prints FILE (shown in an editor window; a lines block from line L1
//       to L2 with --block; read by name with --file) to DEVICE with the
//       given settings; --external installs an external print procedure
//       that writes "external NAME VALUE" to the output and prints through
//       it.  No console opens: messages go to standard error.  Exits 1
//       when the print failed.
//   printmodes [--plain] [--preset] [--device D] [--copies N]
//       runs the print-mode panel (the plain one with --plain; --preset
//       installs a preset chooser filling "EPSON" and "<ESC>@") over the
//       settings, then prints the answer and the settings, one "name=value"
//       a line, and "saved" when the settings-saved hook was called.
//   report --page N --band-lines L --bands K [--centre] [--text T]
//          [--width W] [--blank B]
//       prints a report W columns wide (40) with a header band "Page <n>"
//       and K bands of L lines ("band b line l"), B blank lines after each,
//       centred with --centre, then T as band text, its "|" words ending
//       paragraphs; to standard output.
#pragma once

#include <string>
#include <vector>

// Answers false for another command; else sets *status.
bool demoPrintCommand(const std::vector<std::string>& args, int* status);
