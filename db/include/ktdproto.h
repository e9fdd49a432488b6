// The driver-module protocol: everything that crosses between dbclient and
// the modules it loads by name (odbcgate, rowcache).  A module exports one C
// entry, KTDGetModuleInterface, that hands out static tables of plain C
// functions; handles are opaque; parameters travel as arrays of property and
// binding records; every slot returns a result code and reports its errors
// as error records through the caller's error sink before it returns.
//
// Layouts are the natural 64-bit ones: a "long" that carries a number is
// int32_t, anything that carries a pointer, handle, bookmark or an offset
// relative to a base address is a pointer or intptr_t.  The static_asserts
// below pin every record, since three separately built libraries share it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- Handles: opaque outside the module that made them -----------------

struct KTDHEN__;  // environment
struct KTDHCN__;  // connection
struct KTDHCM__;  // command
struct KTDHRS__;  // recordset

// ---- Result codes ------------------------------------------------------

// Success is 3 or 2.  Failure codes keep both low bits clear, so a create
// slot succeeded exactly when (code & 3) != 0.
enum KTDResult_t : int32_t {
  KTD_RC_SUCCESS = 3,
  KTD_RC_FALSE = 4,  // "no" of EOF/BOF; also general faults, ODBC diagnostics
  KTD_RC_NOT_AVAILABLE = 8,
  KTD_RC_INVALID_PARAMS = 64,
  KTD_RC_NO_DATA = 256,
  KTD_RC_LOCK_FAILED = 512,
  KTD_RC_CONVERSION = -4,
};

// ---- Value types (one bit each) and binding flag bits ------------------

enum KTDValType_t : uint32_t {
  KTDBYTE = 0x10,
  KTDSHORT = 0x20,
  KTDLONG = 0x40,
  KTDFLOAT = 0x80,
  KTDDOUBLE = 0x100,
  KTDLPSTR = 0x200,
  KTDBINARY = 0x400,
  KTDDECIMAL = 0x800,
  KTDBIT = 0x1000,
  KTDBYTES8192 = 0x2000,  // bytes of the given length; unnamed in the protocol
  KTDDATE = 0x4000,
  KTDTIME = 0x8000,
  KTDTIMESTAMP = 0x10000,
  KTDLPWSTR = 0x100000,  // char16_t text, length in bytes
  KTDBLOB = 0x200000,
  KTDCHAR = 0x400000,
  KTDUSHORT = 0x800000,
  KTDULONG = 0x1000000,
  KTDNUMERIC = 0x2000000,
  KTDCLOB = 0x4000000,
  KTDBIGINT = 0x40000000,
  KTDUBIGINT = 0x80000000u,
};

// Bits that ride in the type word of a binding record, never of a property.
enum KTDBindFlag_t : uint32_t {
  KTDBIND_COLUMN = 0x20000,
  KTDBIND_REBIND = 0x40000,
  KTDBIND_NATIONAL = 0x8000000,
};

// Value types of property records and attribute calls beyond KTDValType_t:
// a handle or function table read as an attribute, and "no value" (with a
// null value; option 142 sends type 1 the same way).
enum KTDPropType_t : uint32_t {
  KTDPROPTYPE_NONE = 0,
  KTDPROPTYPE_HANDLE = 0x80000,
};

// Length/indicator words between client and modules; any other value is a
// length in bytes (text counts its terminator).
enum KTDIndicator_t : int32_t {
  KTD_IND_NULL = -2,
  KTD_IND_TRUNCATED = -3,
  KTD_IND_DEFAULT = -5,
};

// ---- Property ids ------------------------------------------------------

// Below 100: shared by every handle kind.  100 to 148: recordset options.
// 125, 129 and 140 are sent by the table-mode opening and carry no name.
enum KTDPropId_t : int32_t {
  KTDPROP_ODBC_VERSION = 0,
  KTDPROP_DSN = 1,
  KTDPROP_USER = 2,
  KTDPROP_PASSWORD = 3,
  KTDPROP_LOGIN_TIMEOUT = 4,  // the seconds stand in the value word itself
  KTDPROP_CONNECT_STRING = 6,
  KTDPROP_NOSCAN = 7,
  KTDPROP_CACHE_MODE = 8,
  KTDPROP_SENSITIVITY = 9,
  KTDPROP_RESERVED10 = 10,
  KTDPROP_SQL_TEXT = 11,
  KTDPROP_EXEC_MODE = 12,
  KTDPROP_CURSOR_TYPE = 13,
  KTDPROP_BLOCK_SIZE = 14,
  KTDPROP_CONCURRENCY = 15,
  KTDPROP_CON_HANDLE = 16,
  KTDPROP_CURSOR_LOCATION = 17,
  KTDPROP_SERVER_ENCODING = 18,
  KTDPROP_MAX_ROWS = 19,
  KTDPROP_ROWS_AFFECTED = 20,
  KTDPROP_STORE_TEXT = 21,
  KTDPROP_LOCK_MODE = 22,
  KTDPROP_DBMS_NAME = 23,
  KTDPROP_CON_INTERFACE = 24,
  KTDPROP_RESERVED25 = 25,
  KTDPROP_ENLIST_DTC = 26,
  KTDPROP_ODBC_HDBC = 27,   // read with type 64 into an intptr_t
  KTDPROP_ODBC_HSTMT = 28,  // read with type 64 into an intptr_t
  KTDPROP_NULL_CONVERSION = 29,
  KTDPROP_PARAM_ARRAY_SIZE = 30,
  KTDPROP_COLUMN_WISE = 31,
  KTDPROP_SQL_TEXT_SIZE = 32,
  KTDPROP_CLIENT_ENCODING = 33,
  KTDPROP_AUTOINC_FIELD = 34,
  KTDPROP_SEQUENCE_NAME = 35,
  KTDPROP_ODBC_HENV = 36,  // read with type 64 into an intptr_t
  KTDPROP_REPAIR_NULL_DATA = 37,

  KTDRSOPT_CMD_INTERFACE = 100,
  KTDRSOPT_CMD_HANDLE = 101,
  KTDRSOPT_PAGE_SIZE = 102,
  KTDRSOPT_MAX_PAGES = 103,
  KTDRSOPT_EXECUTED = 104,
  KTDRSOPT_AUTO_TIMESTAMP = 105,
  KTDRSOPT_ORDER_BINDINGS = 106,
  KTDRSOPT_CON_HANDLE = 107,
  KTDRSOPT_CON_INTERFACE = 109,
  KTDRSOPT_TABLE_NAME = 110,
  KTDRSOPT_PRIMARY_KEY = 111,
  KTDRSOPT_KEY_DEFS = 112,
  KTDRSOPT_PK_COLUMNS = 113,
  KTDRSOPT_BUFFER = 114,
  KTDRSOPT_DEP_TABLES = 115,
  KTDRSOPT_TABLE_COLUMNS = 116,
  KTDRSOPT_JOIN_COND = 117,
  KTDRSOPT_DEP_FIELDS = 118,
  KTDRSOPT_WHERE_COND = 119,
  KTDRSOPT_CACHING_FIND = 120,
  KTDRSOPT_HINTS = 121,
  KTDRSOPT_CUR_POS = 122,
  KTDRSOPT_CUR_RESULT = 124,
  KTDRSOPT_EMPTY_QUERY = 126,
  KTDRSOPT_TOOLS_WHERE = 127,
  KTDRSOPT_COLUMN_LIST = 128,
  KTDRSOPT_BLOB_LIMIT = 130,
  KTDRSOPT_BLOB_CACHE = 131,
  KTDRSOPT_LOCK_TYPE = 132,
  KTDRSOPT_ALL_RECORDS_SQL = 133,
  KTDRSOPT_FULL_SHIFT_MODE = 134,
  KTDRSOPT_PASSIVE_CONTROL = 135,
  KTDRSOPT_SWITCH_RESULT = 136,
  KTDRSOPT_BATCH = 137,
  KTDRSOPT_ORDER_BY = 138,
  KTDRSOPT_ADDITIONAL_PARAMS = 139,
  KTDRSOPT_ADDITIONAL_PARAM_COUNT = 141,
  KTDRSOPT_RESET_ADDITIONAL_PARAMS = 142,
  KTDRSOPT_BACKGROUND_FETCH = 143,
  KTDRSOPT_FILTER = 145,
  KTDRSOPT_SORT = 146,
  KTDRSOPT_SPEC_FIELD = 147,
  KTDRSOPT_AUTO_REFRESH = 148,
};

// Option values of ids 7, 8, 9 and 12 share one numbering.
enum KTDPropValue_t : int32_t {
  KTDSCAN_OFF = 4,  // no escape scanning
  KTDSCAN_ON = 5,
  KTDCACHE_SCROLLABLE = 6,
  KTDCACHE_FORWARD = 7,
  KTDSENS_SENSITIVE = 8,
  KTDSENS_INSENSITIVE = 9,
  KTDSENS_UNSPECIFIED = 10,
  KTDEXEC_PREPARE_EXECUTE = 11,
  KTDEXEC_DIRECT = 12,
  KTDEXEC_PREPARE_ONLY = 13,
};

// ---- Enumerations ------------------------------------------------------

enum KTDBindParamIO_t : uint8_t {
  KTDPARAM_INPUT = 1,
  KTDPARAM_OUTPUT = 2,
  KTDPARAM_INPUT_OUTPUT = 3,
  KTDPARAM_RETURN_VALUE = 4,
};

// Passed through with named parameters; no module reads it.
typedef int32_t KTDBindParamVer_t;

enum KTDCursorType_t : int32_t {
  KTDCURSOR_FORWARD_ONLY = 0,
  KTDCURSOR_STATIC = 1,
  KTDCURSOR_KEYSET = 2,
  KTDCURSOR_DYNAMIC = 3,
};

enum KTDCursorLocation_t : int32_t {
  KTDLOCATION_SERVER = 0,
  KTDLOCATION_CLIENT = 1,
};

enum KTDEncoding_t : int32_t {
  KTDENC_NONE = 0,
  KTDENC_OEM = 1,   // the suite's OEM layout (ktoem), every object's default
  KTDENC_ANSI = 2,  // the suite's ANSI layout (ktansi)
};

// Origin of a recordset move ("IKTRecordSet" slot 18).
enum KTDOrientation_t : int32_t {
  KTDMOVE_RELATIVE = 0,
  KTDMOVE_ABSOLUTE = 1,
  KTDMOVE_BOOKMARK = 2,  // client-cache mode only; the count is the bookmark
};

// Orientation of the driver's fetch ("IKTCmd" slot 5).
enum KTDFetchOrientation_t : int32_t {
  KTDFETCH_NEXT = 0,
  KTDFETCH_PRIOR = 1,
  KTDFETCH_FIRST = 2,
  KTDFETCH_LAST = 3,
  KTDFETCH_ABSOLUTE = 4,
  KTDFETCH_RELATIVE = 5,
};

enum KTDRSetFindCond : int32_t {
  KTDFIND_EQUAL = 1,
  KTDFIND_LESS = 2,
  KTDFIND_GREATER = 4,
  KTDFIND_GREATER_EQUAL = 8,
  KTDFIND_LESS_EQUAL = 16,
};

// Bit of "IKTRecordSet" slot 32 that locks the whole table.
enum { KTDLOCK_TABLE = 0x100000 };

// ---- Records -----------------------------------------------------------

struct tagKTDModuleInterface {
  const char* interfaceName;
  const char* moduleName;  // null in the driver, the asked name in rowcache
  int32_t one;             // always 1, read by no one
  int32_t zero;            // always 0, read by no one
  const void* table;       // the interface's function table
};

// Property record.  mode: 0 given and required, 1 given but optional, 2 the
// module's default for the ids that honour it.  failed is written by the
// module: 1 while it works on the record, 0 once the value is taken.
// value: for 64 the address of an int32_t, for 512 a terminated char text,
// for 1024 the pointer itself; for KTDPROP_LOGIN_TIMEOUT the seconds.
struct tagKTDPROPERTY {
  int32_t id;  // KTDPropId_t
  uint8_t mode;
  uint8_t failed;
  uint8_t pad[2];
  uint32_t valueType;  // KTDValType_t or KTDPropType_t
  void* value;
};

enum KTDPropMode_t : uint8_t {
  KTDMODE_REQUIRED = 0,
  KTDMODE_OPTIONAL = 1,
  KTDMODE_DEFAULT = 2,
};

// Binding of one parameter or result column ("IKTCmd" slot 2).  Column-wise
// arrays: row j's value at data + j * bufferLength, its indicator at
// indicator + j.  Lists handed around end with a record of ordinal 0.
struct tagKTDBINDING {
  uint32_t ordinal;   // 1-based
  uint8_t direction;  // KTDBindParamIO_t
  uint8_t pad[3];
  uint32_t valueType;  // KTDValType_t | KTDBindFlag_t
  void* data;          // for KTDBLOB/KTDCLOB: the large-object slots
  int32_t* indicator;  // may be null: the buffer length counts
  int32_t reserved;    // 0, not read
  int32_t bufferLength;
  const char* name;           // named parameters and user commands only
  KTDBindParamVer_t version;  // named parameters and user commands only
};

// One column of a recordset accessor; offsets are relative to the base
// address passed with the array, which ends with a record of ordinal 0.
struct tagKTDRSETBINDING {
  uint32_t ordinal;
  uint32_t valueType;
  int32_t bufferLength;
  intptr_t valueOffset;
  intptr_t indicatorOffset;
};

// A column named in a key, sort or record definition; a list ends with a
// record of ordinal 0.
struct tagKTDRSNAMEBINDING {
  uint32_t ordinal;
  uint32_t valueType;
  int32_t length;
  int32_t offset;     // in a key image
  int32_t keyDesc;    // 0 from the client; set in the key descriptions returned
  int32_t direction;  // 1 ascending, 2 descending
  char name[128];
};

// Description of one result column, parameter or catalogue column.
struct tagKTDDESCRIBEITEM {
  int32_t ordinal;
  uint8_t kind;  // 3 result column, 1 parameter, else a procedure direction
  uint8_t pad[3];
  uint32_t valueType;  // may carry KTDBIND_NATIONAL; 1 when unmapped
  int32_t size;
  int32_t nullability;    // -4 no nulls, 3 nullable, 32 unknown
  int32_t decimalDigits;  // for KTDDECIMAL the precision
  char name[1024];
};

// The bytes of a buffer that receives a large value's file name from a
// module: the longest name a module keeps, with its terminator.
inline constexpr int32_t KTD_BLOB_NAME_SIZE = 4096;

// Large-object slot (one per row) behind a KTDBLOB or KTDCLOB binding.
struct tagKTDLOBSLOT {
  const char* fileName;  // a value held in a file travels by its name
  void* data;
  int32_t length;  // length or capacity in bytes
  uint16_t cType;  // the client writes 0
  uint8_t pad[2];
};

// Advanced hints of a table-mode recordset (option 121).  Texts may be
// null (no hint); the value rows are key images laid out as the order
// bindings' offsets say.
struct tagKTDADVHINTS {
  const char* lockHint;  // hint of the locking read
  int32_t fixedKeys;     // leading navigation-key columns compared by equality
  int32_t kind;          // 1, 2 or 3
  const void* firstValues;
  const char* pageHint;  // hint of the page statements
  const void* secondValues;
  int32_t rangeMode;  // -1 full range, 0 the range below with range kind 2
  int32_t rangeKind;  // 2: the order columns lie BETWEEN low and high values
  const void* lowValues;
  const char* firstLastHint;  // hint of the first/last statement
  const void* highValues;
};

// Search record of "IKTRecordSet" slot 29.
struct tagKTDSEARCHREC {
  int32_t column;  // 1-based
  uint32_t valueType;
  int32_t length;
  const void* value;
  int32_t flags;
};

// Error record passed to the error sink; valid only during the sink call.
struct tagKTDErrorInfo {
  int32_t code;  // the result the failing slot returns
  int32_t status1, status2, status3;
  char message[1024];  // terminated unless it fills all 1024 bytes
  char sqlState[6];
  int32_t nativeError;
  void* raisingObject;  // the module's object, opaque
  uint8_t notify;       // the sink is called only when nonzero
};

struct tagKTDErrorSink;

struct tagIKTDErrorSink {
  void (*pAddError)(tagKTDErrorSink* sink, const tagKTDErrorInfo* error);
};

// The caller's sink object; its first word is its method table.
struct tagKTDErrorSink {
  const tagIKTDErrorSink* methods;
};

// ---- Interface tables --------------------------------------------------

// Property arrays are the caller's; modules read them (and write the failed
// flags) only during the call.  Attribute values follow the property rules.

struct tagIKTEnv {  // "IKTEnv"
  int32_t (*KTDEnv_Create)(KTDHEN__** out, int32_t count, tagKTDPROPERTY* props,
                           tagKTDErrorSink* sink);
  int32_t (*KTDEnv_Free)(KTDHEN__* env);
  int32_t (*KTDEnv_SetErrorSink)(KTDHEN__* env, tagKTDErrorSink* sink);
};

struct tagIKTCon {  // "IKTCon"
  int32_t (*KTDCon_Create)(KTDHEN__* env, KTDHCN__** out, int32_t count, tagKTDPROPERTY* props);
  int32_t (*KTDCon_Free)(KTDHCN__* con);
  int32_t (*KTDCon_BeginTrans)(KTDHCN__* con);
  int32_t (*KTDCon_CommitTrans)(KTDHCN__* con);
  int32_t (*KTDCon_RollbackTrans)(KTDHCN__* con);
  int32_t (*KTDCon_SetAttribute)(KTDHCN__* con, int32_t id, uint32_t valueType, void* value);
  int32_t (*KTDCon_GetAttribute)(KTDHCN__* con, int32_t id, uint32_t valueType, void* out);
  int32_t (*KTDCon_TestTable)(KTDHCN__* con, const char* table, int32_t* found);
  int32_t (*KTDCon_Cancel)(KTDHCN__* con);  // may come from another thread
};

struct tagIKTCmd {  // "IKTCmd"
  int32_t (*KTDCmd_Create)(KTDHCN__* con, KTDHCM__** out, int32_t count, tagKTDPROPERTY* props);
  int32_t (*KTDCmd_Free)(KTDHCM__* cmd);
  int32_t (*KTDCmd_Bind)(KTDHCM__* cmd, int32_t count, tagKTDBINDING* bindings,
                         int32_t* accessorId);
  int32_t (*KTDCmd_Cancel)(KTDHCM__* cmd);
  int32_t (*KTDCmd_Execute)(KTDHCM__* cmd, int32_t count, tagKTDPROPERTY* props,
                            int32_t accessorId);
  int32_t (*KTDCmd_Fetch)(KTDHCM__* cmd, int32_t accessorId, int32_t orientation, int32_t offset,
                          int32_t* rowsFetched);
  int32_t (*KTDCmd_UpdateRow)(KTDHCM__* cmd, int32_t accessorId);
  int32_t (*KTDCmd_AddRow)(KTDHCM__* cmd, int32_t accessorId);
  int32_t (*KTDCmd_DeleteRow)(KTDHCM__* cmd, int32_t unused);
  int32_t (*KTDCmd_Describe)(KTDHCM__* cmd, int32_t kind, int32_t* count,
                             tagKTDDESCRIBEITEM* items);
  int32_t (*KTDCmd_GetAttribute)(KTDHCM__* cmd, int32_t id, uint32_t valueType, void* out);
  int32_t (*KTDCmd_CloseCursor)(KTDHCM__* cmd, int32_t mode);
  int32_t (*KTDCmd_GetData)(KTDHCM__* cmd, int32_t column, void* buffer, int32_t* length);
  int32_t (*KTDCmd_WriteBlob)(KTDHCM__* cmd, int32_t column, const void* data, int32_t* length);
  int32_t (*KTDCmd_SetBlobFilename)(KTDHCM__* cmd, int32_t column, const char* fileName);
  // buffer holds KTD_BLOB_NAME_SIZE bytes.
  int32_t (*KTDCmd_GetBlobFilename)(KTDHCM__* cmd, int32_t column, char* buffer);
  int32_t (*KTDCmd_MoreResults)(KTDHCM__* cmd);
  int32_t (*KTDCmd_SetAttribute)(KTDHCM__* cmd, int32_t id, uint32_t valueType, void* value);
};

// Slots 0 to 37, shared by "IKTRecordSet" and "IKTMultiRecordSet".
struct tagKTDRSetSlots {
  int32_t (*KTDRSet_Create)(KTDHRS__** out, int32_t count, tagKTDPROPERTY* props,
                            tagKTDErrorSink* sink);
  int32_t (*KTDRSet_Reset)(KTDHRS__* rs, tagKTDRSNAMEBINDING* order, int32_t count);
  int32_t (*KTDRSet_Close)(KTDHRS__* rs);
  int32_t (*KTDRSet_AddAccessor)(KTDHRS__* rs, int32_t count, tagKTDRSETBINDING* bindings,
                                 void* base, int32_t* accessorId);
  int32_t (*KTDRSet_GetData)(KTDHRS__* rs, int32_t accessorId);
  int32_t (*KTDRSet_GetFieldCount)(KTDHRS__* rs, int32_t* count);
  int32_t (*KTDRSet_GetFieldValue)(KTDHRS__* rs, int32_t column, uint32_t valueType, void* buffer,
                                   int32_t bufferLength, int32_t* lengthOrIndicator);
  int32_t (*KTDRSet_DescribeField)(KTDHRS__* rs, int32_t column, tagKTDDESCRIBEITEM* item);
  int32_t (*KTDRSet_MoveFirst)(KTDHRS__* rs);
  int32_t (*KTDRSet_MoveLast)(KTDHRS__* rs);
  int32_t (*KTDRSet_MoveNext)(KTDHRS__* rs);
  int32_t (*KTDRSet_MovePrev)(KTDHRS__* rs);
  int32_t (*KTDRSet_IsEOF)(KTDHRS__* rs);
  int32_t (*KTDRSet_IsBOF)(KTDHRS__* rs);
  int32_t (*KTDRSet_GetBookmark)(KTDHRS__* rs, void** bookmark);
  int32_t (*KTDRSet_AddRefBookmark)(KTDHRS__* rs, void* bookmark);
  int32_t (*KTDRSet_ReleaseBookmark)(KTDHRS__* rs, void* bookmark);
  int32_t (*KTDRSet_MoveToBookmark)(KTDHRS__* rs, void* bookmark);
  int32_t (*KTDRSet_Move)(KTDHRS__* rs, intptr_t count, int32_t orientation);
  int32_t (*KTDRSet_GetRecCount)(KTDHRS__* rs, int32_t* count);
  int32_t (*KTDRSet_Edit)(KTDHRS__* rs, int32_t accessorId);
  int32_t (*KTDRSet_CancelEdit)(KTDHRS__* rs, int32_t accessorId);
  int32_t (*KTDRSet_Update)(KTDHRS__* rs, int32_t accessorId, const int32_t* columns);
  int32_t (*KTDRSet_AddNew)(KTDHRS__* rs, int32_t accessorId);
  int32_t (*KTDRSet_Delete)(KTDHRS__* rs);
  int32_t (*KTDRSet_ReadBlob)(KTDHRS__* rs, int32_t column, void* buffer, int32_t* length);
  int32_t (*KTDRSet_WriteBlob)(KTDHRS__* rs, int32_t column, const void* data, int32_t* length);
  int32_t (*KTDRSet_SetBlobFilename)(KTDHRS__* rs, int32_t column, const char* fileName);
  // buffer holds KTD_BLOB_NAME_SIZE bytes.
  int32_t (*KTDRSet_GetBlobFilename)(KTDHRS__* rs, int32_t column, char* buffer);
  int32_t (*KTDRSet_Find)(KTDHRS__* rs, int32_t count, const tagKTDSEARCHREC* records,
                          int32_t reserved, int32_t cond);
  int32_t (*KTDRSet_PKFind)(KTDHRS__* rs, const void* keyValues, bool flag);
  int32_t (*KTDRSet_KeyFind)(KTDHRS__* rs, int32_t cond, const void* keyValues);
  int32_t (*KTDRSet_Lock)(KTDHRS__* rs, int32_t flags);
  int32_t (*KTDRSet_GetOption)(KTDHRS__* rs, int32_t id, uint32_t valueType, void* out);
  int32_t (*KTDRSet_SetOption)(KTDHRS__* rs, int32_t id, uint32_t valueType, void* value);
  int32_t (*KTDRSet_MoreResults)(KTDHRS__* rs);
  int32_t (*KTDRSet_DeleteAccessor)(KTDHRS__* rs, int32_t accessorId);
  int32_t (*KTDRSet_SetData)(KTDHRS__* rs, int32_t accessorId, const int32_t* columns);
};

// "IKTRecordSet", 42 slots.  The column of slot 38 is {0, type, size, 0, 0}.
struct tagIKTRecordSet {
  tagKTDRSetSlots rs;
  int32_t (*KTDRSet_AddField)(KTDHRS__* rs, const tagKTDRSETBINDING* column, const char* name,
                              int32_t extra);
  int32_t (*KTDRSet_SetUserCmd)(KTDHRS__* rs, int32_t kind, tagKTDBINDING* bindings, KTDHCM__* cmd);
  int32_t (*KTDRSet_RefreshRecord)(KTDHRS__* rs);
  int32_t (*KTDRSet_FindText)(KTDHRS__* rs, const char* text);
};

// "IKTMultiRecordSet", 42 slots: the same slots 0 to 37, then the table mode.
struct tagIKTMultiRecordSet {
  tagKTDRSetSlots rs;
  int32_t (*KTDMRSet_Create)(KTDHRS__** out, int32_t count, tagKTDPROPERTY* props,
                             tagKTDErrorSink* sink);
  int32_t (*KTDMRSet_SwitchRecordset)(KTDHRS__* rs, int32_t result);
  int32_t (*KTDMRSet_CloseMulti)(KTDHRS__* rs);
  int32_t (*KTDRSet_AddField)(KTDHRS__* rs, const tagKTDRSETBINDING* column, const char* name,
                              int32_t extra);
};

// ---- Module entry ------------------------------------------------------

typedef const tagKTDModuleInterface* (*KTDGetModuleInterface_t)(const char* interfaceName,
                                                                const char* moduleName);

__attribute__((visibility("default"))) const tagKTDModuleInterface* KTDGetModuleInterface(
    const char* interfaceName, const char* moduleName);

}  // extern "C"

// ---- Layout checks -----------------------------------------------------

static_assert(sizeof(void*) == 8 && sizeof(intptr_t) == 8, "the protocol is laid out for LP64");

static_assert(sizeof(tagKTDModuleInterface) == 32);
static_assert(offsetof(tagKTDModuleInterface, moduleName) == 8);
static_assert(offsetof(tagKTDModuleInterface, one) == 16);
static_assert(offsetof(tagKTDModuleInterface, table) == 24);

static_assert(sizeof(tagKTDPROPERTY) == 24);
static_assert(offsetof(tagKTDPROPERTY, mode) == 4);
static_assert(offsetof(tagKTDPROPERTY, failed) == 5);
static_assert(offsetof(tagKTDPROPERTY, valueType) == 8);
static_assert(offsetof(tagKTDPROPERTY, value) == 16);

static_assert(sizeof(tagKTDBINDING) == 56);
static_assert(offsetof(tagKTDBINDING, direction) == 4);
static_assert(offsetof(tagKTDBINDING, valueType) == 8);
static_assert(offsetof(tagKTDBINDING, data) == 16);
static_assert(offsetof(tagKTDBINDING, indicator) == 24);
static_assert(offsetof(tagKTDBINDING, bufferLength) == 36);
static_assert(offsetof(tagKTDBINDING, name) == 40);
static_assert(offsetof(tagKTDBINDING, version) == 48);

static_assert(sizeof(tagKTDRSETBINDING) == 32);
static_assert(offsetof(tagKTDRSETBINDING, bufferLength) == 8);
static_assert(offsetof(tagKTDRSETBINDING, valueOffset) == 16);
static_assert(offsetof(tagKTDRSETBINDING, indicatorOffset) == 24);

static_assert(sizeof(tagKTDRSNAMEBINDING) == 152);
static_assert(offsetof(tagKTDRSNAMEBINDING, direction) == 20);
static_assert(offsetof(tagKTDRSNAMEBINDING, name) == 24);

static_assert(sizeof(tagKTDDESCRIBEITEM) == 1048);
static_assert(offsetof(tagKTDDESCRIBEITEM, kind) == 4);
static_assert(offsetof(tagKTDDESCRIBEITEM, valueType) == 8);
static_assert(offsetof(tagKTDDESCRIBEITEM, decimalDigits) == 20);
static_assert(offsetof(tagKTDDESCRIBEITEM, name) == 24);

static_assert(sizeof(tagKTDLOBSLOT) == 24);
static_assert(offsetof(tagKTDLOBSLOT, data) == 8);
static_assert(offsetof(tagKTDLOBSLOT, length) == 16);
static_assert(offsetof(tagKTDLOBSLOT, cType) == 20);

static_assert(sizeof(tagKTDSEARCHREC) == 32);
static_assert(offsetof(tagKTDSEARCHREC, value) == 16);
static_assert(offsetof(tagKTDSEARCHREC, flags) == 24);

static_assert(sizeof(tagKTDErrorInfo) == 1072);
static_assert(offsetof(tagKTDErrorInfo, message) == 16);
static_assert(offsetof(tagKTDErrorInfo, sqlState) == 1040);
static_assert(offsetof(tagKTDErrorInfo, nativeError) == 1048);
static_assert(offsetof(tagKTDErrorInfo, raisingObject) == 1056);
static_assert(offsetof(tagKTDErrorInfo, notify) == 1064);

static_assert(offsetof(tagKTDErrorSink, methods) == 0);

static_assert(sizeof(tagIKTEnv) == 3 * sizeof(void*));
static_assert(sizeof(tagIKTCon) == 9 * sizeof(void*));
static_assert(sizeof(tagIKTCmd) == 18 * sizeof(void*));
static_assert(sizeof(tagKTDRSetSlots) == 38 * sizeof(void*));
static_assert(sizeof(tagIKTRecordSet) == 42 * sizeof(void*));
static_assert(sizeof(tagIKTMultiRecordSet) == 42 * sizeof(void*));
static_assert(offsetof(tagIKTRecordSet, KTDRSet_AddField) == 38 * sizeof(void*));
static_assert(offsetof(tagIKTMultiRecordSet, KTDMRSet_Create) == 38 * sizeof(void*));
static_assert(offsetof(tagIKTCmd, KTDCmd_SetAttribute) == 17 * sizeof(void*));
static_assert(offsetof(tagIKTCon, KTDCon_Cancel) == 8 * sizeof(void*));
static_assert(offsetof(tagKTDRSetSlots, KTDRSet_GetFieldValue) == 6 * sizeof(void*));
static_assert(offsetof(tagKTDRSetSlots, KTDRSet_SetData) == 37 * sizeof(void*));
