// The record-access API: fields and bindings, blobs, structures.
#include "btrv/core/btapi.h"

namespace {

BtStrucTable* strucTable(BtTable* t) { return reinterpret_cast<BtStrucTable*>(t); }

}  // namespace

BT_API_BEGIN

BtBinding* BtBindField(BtTable* t, const char* name, void* var, int32_t type, int32_t length) {
  return BfileBindField(strucTable(t), name, var, type, length);
}
int32_t BtUnbindField(BtTable* t, BtBinding* binding) { return fldUnbind(strucTable(t), binding); }
int32_t BtUnbindAll(BtTable* t) { return fldUnbindAll(strucTable(t)); }
int32_t BtGetFieldID(BtTable* t, const char* name) { return fldIdByName(strucTable(t), name); }
int32_t BtGetField(BtTable* t, int32_t index, void* buffer, int32_t type, int32_t length) {
  return fldGet(strucTable(t), index, buffer, type, length);
}
int32_t BtPutField(BtTable* t, int32_t index, const void* value, int32_t type) {
  return fldPut(strucTable(t), index, value, type);
}

int32_t BtOpenBlob(BtTable* t, int32_t mode) { return btBlobOpen(t, mode); }
int32_t BtCloseBlob(BtTable* t) { return btBlobClose(t); }
int32_t BtReadBlob(BtTable* t, void* buffer, int32_t length) {
  return btBlobRead(t, buffer, length);
}
int32_t BtWriteBlob(BtTable* t, const void* data, int32_t length) {
  return btBlobWrite(t, data, length);
}
int32_t BtPosBlob(BtTable* t, int32_t offset) { return btBlobSeek(t, offset); }
int32_t BtGetBlobSize(BtTable* t, int32_t* size) { return btBlobSize(t, size); }
int32_t BtTruncateBlob(BtTable* t) { return btBlobTruncate(t); }

BtStruct* BtGetStructure(BtDatabase* db, const char* name) {
  return db ? StrucGet(db, name, true, false) : nullptr;
}
BtStruct* BtFreeStructure(BtStruct* s) { return StrucRelease(s); }
const char* BtStrGetFieldName(BtStruct* s, int32_t index) { return StrucFieldName(s, index); }
const char* BtStrGetComment(BtStruct* s, int32_t index) { return StrucFieldComment(s, index); }
const char* BtStrGetKeyComment(BtStruct* s, int32_t index) { return StrucKeyComment(s, index); }
const char* BtStrGetFileComment(BtStruct* s) { return s && s->fileComment ? s->fileComment : ""; }
}
