/*
 * Empties the text and answers 0; a null out is accepted.
 */
#include "console/toolshome.h"

int toolsHomeDir(char* out) {
  if (out) out[0] = 0;
  return 0;
}
