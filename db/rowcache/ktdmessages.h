// The module's message table: English texts by message id (1000 to 1020).
#pragma once

#include <cstdint>
#include <string>

enum : int32_t {
  KTDMSG_NO_ERROR = 1000,
  KTDMSG_GENERAL_FAULT = 1001,
  KTDMSG_NO_MEMORY = 1002,
  KTDMSG_UNKNOWN_ERROR = 1003,
  KTDMSG_HANDLE_HAS_CHILD = 1004,
  KTDMSG_THREAD_MODE = 1005,
  KTDMSG_RESOURCE = 1006,
  KTDMSG_INVALID_PARAMS = 1007,
  KTDMSG_NO_HANDLER = 1008,
  KTDMSG_CANT_SET_OPTION = 1009,
  KTDMSG_NOT_IMPLEMENTED = 1010,
  KTDMSG_NOT_SUPPORTED = 1011,
  KTDMSG_NO_MORE_DATA = 1012,
  KTDMSG_CONVERSION = 1013,
  KTDMSG_NO_UPDATE_STRING = 1014,
  KTDMSG_UNSUPPORTED_TYPE = 1015,
  KTDMSG_INVALID_RECORDSET = 1016,
  KTDMSG_BLOB_CACHE = 1017,
  KTDMSG_DUPLICATE_KEY = 1018,
  KTDMSG_READ_ONLY = 1019,
  KTDMSG_NULL_IN_KEY = 1020,
};

// The text of a message id, at most 1023 characters; an id outside the table
// gives the "Error description unavailable" text with the error code.
std::string ktdLoadMessage(int32_t id);
