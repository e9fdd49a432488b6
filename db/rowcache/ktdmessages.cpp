/*
 * Maps a message id to its English text by position in a table, with a formatted fallback for ids
 * outside it.
 */
#include "ktdmessages.h"

#include <cerrno>
#include <cstdio>

namespace {

// Several texts end with a blank: clients join messages one after another.
const char* const kMessages[] = {
    "Error: no error.",
    "General fault. ",
    "Memory allocation error.",
    "Unknown error.",
    "Handle has a child!",
    "Thread mode undefined.",
    "Resource de/allocation error",
    "Invalid parameters.",
    "There's no available error handler.",
    "Can't set an option.",
    "The feature isn't implemented.",
    "This feature isn't supported.",
    "No more data.",
    "Conversion error",
    "Invalid query: cannot build update string",
    "Unsupported data type",
    "Invalid current recordset",
    "Blob caching error",
    "Duplicate key",
    "Can't update read-only recordset",
    "Null in key",
};

}  // namespace

// The table must keep the order of the KTDMSG_ ids: 1013 gives index 13, "Conversion error".
std::string ktdLoadMessage(int32_t id) {
  int32_t first = KTDMSG_NO_ERROR;
  // The lower bound is tested first, so the subtraction cannot overflow or give a negative index.
  if (id >= first && id - first < int32_t(std::size(kMessages))) return kMessages[id - first];
  char text[1024];
  std::snprintf(text, sizeof text,
                "Error description unavailable. Can't load the resource. Windows error code = %ld",
                long(errno));
  return text;
}
