// Operator items: loading an item with the operator's overrides into a
// run record, and running it in one of its five kinds.
//
// operFindModule / operFindUserModule (letter, number, out): the system or
// user item by (letter, number); a missing item (4) is quiet, other
// failures show btrvShowError ("Поиск модуля").
//
// operLoadItemEx (number, item, menu parameter or null) -> status: number 0
// answers -1.  Numbers up to 999 are read from "itemuser" (marker 0), from
// 1000 on from "itemsyst" (marker 88), both files opened read-only in the
// default tools folder ("iOpen_Files" on failure) and closed again.  The
// item of operLetter is read, then the operator's first override of it in
// "operparm" (operNumber, the item's letter, number and marker) replaces
// the 250-byte parameter area.  A missing item shows user message 245,
// other failures btrvShowError ("Выполнение процедуры").  A report (type
// 2): the report name (empty: "report"), its macro file, the area, the
// printer page (0: 32000), the second value and the report flag; the
// escape-sequence code's sequence, when it is found, becomes the print
// settings' initialisation sequence; the output is the text folder, the
// report name's stem and the user number as extension; the built flag set.
// Other types: kinds 1, 2 and 3 take the file name from the area's first
// 81 bytes, kinds 0 and -1 the area whole; the parameter text is the 81
// bytes at offset 164 of the area.  A menu parameter is appended last.
//
// operItemAddParam (item, text): not when the parameter text already ends
// with it; an empty one takes a text of at most 80 characters; else a blank
// and the text join when the whole keeps under 81; otherwise the message
// "Ошибка передачи параметров меню операциониста - нет места".
//
// operRunItem (number, flag, item, procedure) -> result, the print
// settings kept around it: kind 0 the procedure's result, its output viewed
// (flag set) only for a report; 1 the report macro through hostRunOperReport
// (the procedure only with the report flag), its output viewed with the
// flag; 2 operRunModule; 3 the file viewed; -1 the procedure, nothing
// viewed.  Views go through editorViewFile.
// operRunModule (item): with neither file nor parameter text user message
// 73; else the file runs as a program with the parameter text split into
// its arguments (never through a shell); only an empty file name gives the
// text to the command processor.  A failed start shows "Ошибка при запуске
// выполняемого модуля".  The answer is the program's exit code, or -1.
// operRunItemKind (kind, item, procedure, run parameters, flag) -> 1 when
// it handled the kind: kinds 1, 2 and 3 as operRunItem runs them, kind 1
// with the run parameters' text (the item's parameter text when null).
// operRunMenuItem (number, flag, procedure) loads and runs; the number
// unchanged when it is 0 or the load fails.
// operItemClassText (out, size, class) -> the end of the copied text:
// "Сист.+макроязык" for -1, "Системный" for 0, else the algorithm name of
// group 19 and that number; the text is cut to the room, never past it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/data/oper/operfiles.h"

struct OperItem {
  char name[81];
  char output[81];
  char file[81];
  char param[81];
  char area[250];
  char escSeq[160];
  int16_t page;
  int16_t second;
  int16_t built;
  int16_t kind;
  int16_t type;
  uint8_t reportFlag;
};

inline constexpr int16_t kOperItemReport = 2;

typedef int (*OperItemProc)(int32_t number, OperItem* item);

int32_t operFindModule(char letter, int16_t number, OperItemRec* out);
int32_t operFindUserModule(char letter, int16_t number, OperItemRec* out);
int32_t operLoadItem(int32_t number, OperItem* item);
int32_t operLoadItemEx(int32_t number, OperItem* item, const char* menuParam);
void operItemAddParam(OperItem* item, const char* text);
int operRunItem(int32_t number, int flag, OperItem* item, OperItemProc procedure);
int operRunModule(const OperItem* item);
int operRunItemKind(int kind, OperItem* item, OperItemProc procedure, const char* parameters,
                    int flag);
int32_t operRunMenuItem(int32_t number, int flag, OperItemProc procedure);
char* operItemClassText(char* out, std::size_t size, int32_t itemClass);
