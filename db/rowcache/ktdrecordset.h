// The abstract recordset and multi-recordset: one virtual operation per slot
// of "IKTRecordSet" (and the three multi-recordset slots), called by the
// entry functions.  Operations whose entry passes a result on return it;
// the others return nothing and their entry answers 3.  Every failure is a
// raised ktd::XKTDrv, which the entry turns into a result code.
#pragma once

#include <cstdint>

#include "ktdproto.h"
#include "ktdrvbase.h"

namespace ktd {

class KTDRecordSet : public KTDErrorHandler {
 public:
  using KTDErrorHandler::KTDErrorHandler;
  void* GetSelf() override { return this; }
  // Around every entry but Close: a recordset whose own thread can run
  // takes its lock here (none by default).
  virtual void EnterSection() {}
  virtual void LeaveSection() {}

  virtual void Open(int32_t count, tagKTDPROPERTY* props, tagKTDErrorSink* sink) = 0;
  virtual void Reset(tagKTDRSNAMEBINDING* order, int32_t count) = 0;
  virtual void Close() = 0;
  virtual void AddAccessor(int32_t count, tagKTDRSETBINDING* bindings, void* base,
                           int32_t* accessorId) = 0;
  virtual int32_t GetData(int32_t accessorId) = 0;
  virtual void GetFieldCount(int32_t* count) = 0;
  virtual void GetFieldValue(int32_t column, uint32_t valueType, void* buffer, int32_t bufferLength,
                             int32_t* lengthOrIndicator) = 0;
  virtual void DescribeField(int32_t column, tagKTDDESCRIBEITEM* item) = 0;
  virtual int32_t MoveFirst() = 0;
  virtual int32_t MoveLast() = 0;
  virtual int32_t MoveNext() = 0;
  virtual int32_t MovePrev() = 0;
  virtual int32_t IsEOF() = 0;
  virtual int32_t IsBOF() = 0;
  virtual void GetBookmark(void** bookmark) = 0;
  virtual void AddRefBookmark(void* bookmark) = 0;
  virtual void ReleaseBookmark(void* bookmark) = 0;
  virtual int32_t MoveToBookmark(void* bookmark) = 0;
  virtual int32_t Move(intptr_t count, int32_t origin) = 0;
  virtual void GetRecCount(int32_t* count) = 0;
  virtual void Edit(int32_t accessorId) = 0;
  virtual void CancelEdit(int32_t accessorId) = 0;
  virtual int32_t Update(int32_t accessorId, const int32_t* columns) = 0;
  virtual void AddNew(int32_t accessorId) = 0;
  virtual int32_t Delete() = 0;
  virtual int32_t ReadBlob(int32_t column, void* buffer, int32_t* length) = 0;
  virtual void WriteBlob(int32_t column, const void* data, int32_t* length) = 0;
  virtual void SetBlobFilename(int32_t column, const char* fileName) = 0;
  virtual void GetBlobFilename(int32_t column, char* buffer) = 0;
  virtual int32_t Find(int32_t count, const tagKTDSEARCHREC* records, int32_t reserved,
                       int32_t cond) = 0;
  virtual int32_t PKFind(const void* keyValues, bool flag) = 0;
  virtual int32_t KeyFind(int32_t cond, const void* keyValues) = 0;
  virtual int32_t Lock(int32_t flags) = 0;
  virtual void GetOption(int32_t id, uint32_t valueType, void* out) = 0;
  virtual void SetOption(int32_t id, uint32_t valueType, void* value) = 0;
  // Its result is passed on: the client tells "no further result set" by 256.
  virtual int32_t MoreResults() = 0;
  virtual void DeleteAccessor(int32_t accessorId) = 0;
  virtual void SetData(int32_t accessorId, const int32_t* columns) = 0;
  virtual void AddField(const tagKTDRSETBINDING* column, const char* name, int32_t position) = 0;
  virtual void SetUserCmd(int32_t kind, tagKTDBINDING* bindings, KTDHCM__* command) = 0;
  virtual void RefreshRecord() = 0;
  virtual int32_t FindText(const char* text) = 0;
};

class KTDMultiRecordSet : public KTDRecordSet {
 public:
  using KTDRecordSet::KTDRecordSet;
  virtual void SwitchRecordset(int32_t result) = 0;
  virtual void OpenMulti(int32_t count, tagKTDPROPERTY* props, tagKTDErrorSink* sink) = 0;
  virtual void CloseMulti() = 0;
};

// The handle of a recordset is the address of its KTDRecordSet part.
inline KTDHRS__* ktdHandleOf(KTDRecordSet* rs) { return reinterpret_cast<KTDHRS__*>(rs); }
inline KTDRecordSet* ktdRecordSetOf(KTDHRS__* h) { return reinterpret_cast<KTDRecordSet*>(h); }

}  // namespace ktd
