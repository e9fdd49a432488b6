// The account-number settings of FT_SNR texts (process-wide, UI thread,
// initially unset): a mask, a tail offset and a length cap.  Each setter
// answers the previous value; the mask text is borrowed and must outlive
// its use.
//
// valApplySnrMask walks the mask and the text together: a "#" keeps the
// next character of the text, any other mask character is inserted; it
// stops at the end of either.  The text's buffer must have room for the
// mask's insertions (size bytes); answers the new length.
// valRightJustify writes exactly width characters into out (width + 1
// bytes): a shorter text right-aligned behind blanks, a longer one by its
// last width characters; null when width is 0 or less.
#pragma once

#include <cstddef>

const char* valSetSnrMask(const char* mask);
int valSetSnrMaxLen(int n);
int valSetSnrTail(int n);
const char* valSnrMask();
int valSnrMaxLen();
int valSnrTail();

int valApplySnrMask(char* text, std::size_t size);
char* valRightJustify(int width, const char* text, char* out);
