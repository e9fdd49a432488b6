// The names of keys appended to menu texts (" F3 ", " Ctrl-A ", ...) and
// the menu text of a command with its key.
//
// keyNameText (key, buffer, size, width, text): a blank (unless the text
// starts with one), the text, blanks and the key's name, which starts at
// offset width - (its length), two earlier when the text holds no "~", so
// that a text with one pair of marks ends after width characters and one
// without lines up with it on screen; a text that reaches that offset is
// overwritten by the name from one character earlier.  At most size - 1
// characters are written, then a terminator; answers the buffer.  A key
// code without a name gives an empty name.
#pragma once

#include <cstddef>

char* keyNameText(int key, char* buffer, std::size_t size, int width, const char* text);
