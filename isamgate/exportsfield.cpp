// The exports of fields and bindings, blobs and structures.
#include "exportguard.h"

namespace {

// Has internal linkage, so this copy is separate from the constant of the same name in
// exportsdb.cpp; changing one does not change the other.
constexpr int32_t kFailed = -1;

}  // namespace

// Null stands for an exception, so test the result before handing it to BtUnbindField.
BtBinding* BtBindField(BtTable* t, const char* name, void* var, int32_t type, int32_t length) {
  return guarded(nullptr, [&] { return btapi::BtBindField(t, name, var, type, length); });
}

int32_t BtUnbindField(BtTable* t, BtBinding* binding) {
  return guarded(0, [&] { return btapi::BtUnbindField(t, binding); });
}

int32_t BtUnbindAll(BtTable* t) {
  return guarded(0, [&] { return btapi::BtUnbindAll(t); });
}

// The failure value is negative and so cannot be taken for a field index of 0 or more.
int32_t BtGetFieldID(BtTable* t, const char* name) {
  return guarded(kFailed, [&] { return btapi::BtGetFieldID(t, name); });
}

int32_t BtGetField(BtTable* t, int32_t index, void* buffer, int32_t type, int32_t length) {
  return guarded(kFailed, [&] { return btapi::BtGetField(t, index, buffer, type, length); });
}

int32_t BtPutField(BtTable* t, int32_t index, const void* value, int32_t type) {
  return guarded(kFailed, [&] { return btapi::BtPutField(t, index, value, type); });
}

int32_t BtOpenBlob(BtTable* t, int32_t mode) {
  return guarded(kFailed, [&] { return btapi::BtOpenBlob(t, mode); });
}

int32_t BtCloseBlob(BtTable* t) {
  return guarded(kFailed, [&] { return btapi::BtCloseBlob(t); });
}

// Answers 0 when the forward throws, as BtWriteBlob does. A test for a negative result, which
// detects an exception in BtOpenBlob or BtPosBlob, does not detect one here.
int32_t BtReadBlob(BtTable* t, void* buffer, int32_t length) {
  return guarded(0, [&] { return btapi::BtReadBlob(t, buffer, length); });
}

int32_t BtWriteBlob(BtTable* t, const void* data, int32_t length) {
  return guarded(0, [&] { return btapi::BtWriteBlob(t, data, length); });
}

int32_t BtPosBlob(BtTable* t, int32_t offset) {
  return guarded(kFailed, [&] { return btapi::BtPosBlob(t, offset); });
}

// The size comes through the pointer, which the guard leaves untouched on an exception; read it
// after checking the return value.
int32_t BtGetBlobSize(BtTable* t, int32_t* size) {
  return guarded(kFailed, [&] { return btapi::BtGetBlobSize(t, size); });
}

int32_t BtTruncateBlob(BtTable* t) {
  return guarded(kFailed, [&] { return btapi::BtTruncateBlob(t); });
}

BtStruct* BtGetStructure(BtDatabase* db, const char* name) {
  return guarded(nullptr, [&] { return btapi::BtGetStructure(db, name); });
}

BtStruct* BtFreeStructure(BtStruct* s) {
  return guarded(nullptr, [&] { return btapi::BtFreeStructure(s); });
}

// Null on an exception, as in the two comment getters below, so callers must test before treating
// the result as text.
const char* BtStrGetFieldName(BtStruct* s, int32_t index) {
  return guarded(nullptr, [&] { return btapi::BtStrGetFieldName(s, index); });
}

const char* BtStrGetComment(BtStruct* s, int32_t index) {
  return guarded(nullptr, [&] { return btapi::BtStrGetComment(s, index); });
}

const char* BtStrGetKeyComment(BtStruct* s, int32_t index) {
  return guarded(nullptr, [&] { return btapi::BtStrGetKeyComment(s, index); });
}

// Falls back to an empty literal, unlike the getters by index, so an exception still yields a
// terminated string.
const char* BtStrGetFileComment(BtStruct* s) {
  return guarded("", [&] { return btapi::BtStrGetFileComment(s); });
}
