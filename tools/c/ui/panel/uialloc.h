// The memory helpers of every user-interface object.
//
// uiAlloc (size): a zero-filled block; when the heap is exhausted,
// uiOutOfMemory (console/msgbox.h) first; in both cases message 1 then goes
// to the message handler registry with the block (null after a failure) and
// the size.  uiFree (pointer): when it is not null, message 2 with the block
// while it is still valid, then the block is freed and the pointer cleared.
//
// uiOutOfMemoryOnConsole is the out-of-memory message of the console
// frame, uiOutOfMemory's hook while the console is open: unless screen
// output is off (uiIsSilent) or the program is an application server, the
// active panel is put aside, the bottom row shows "~Не хватает памяти для
// работы программы~ нажмите ~ESC~" in the status line's colours, keys are
// read until Esc, and the row and the active panel come back.
#pragma once

#include <cstddef>

void* uiAlloc(std::size_t size);
void uiFreeBlock(void* block);

template <typename T>
void uiFree(T*& pointer) {
  if (!pointer) return;
  uiFreeBlock(pointer);
  pointer = nullptr;
}

void uiOutOfMemoryOnConsole();
