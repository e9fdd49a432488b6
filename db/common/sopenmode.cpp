#include <fcntl.h>

#include "dbcommon.h"
#include "files/fsapi.h"

int sopenByMode(int mode, const char* fileName) {
  int flags = O_RDONLY, permission = 0666;
  switch (mode) {
    case 2:
      flags = O_RDWR | O_CREAT | O_TRUNC;
      break;
    case 3:
      flags = O_RDWR;
      break;
    // Only temporary files are made this way: private, and never through a
    // link someone else planted.
    case 4:
      flags = O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW, permission = 0600;
      break;
    default:
      break;
  }
  return fsSOpen(fileName, flags, 0, permission);
}
