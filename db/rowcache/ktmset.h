// The multi-recordset: one handle over a statement's several result sets,
// each with key definitions of its own.  It holds no rows: it creates one
// inner recordset through the module's own "IKTRecordSet" table, forwards
// almost every operation to it, and switches result sets by resetting the
// inner recordset with the keys registered for the number asked for.
//
// Forwarded operations pass the inner result on, or (strict ones) turn any
// result but 3 or 2 into "General fault. ".  Open, Close, SetUserCmd and
// RefreshRecord do nothing; FindText answers 8.  CloseMulti frees the copy
// of the keys of property 111 and closes the inner recordset; the
// destructor leaves both alone.
#pragma once

#include <map>
#include <vector>

#include "ktdrecordset.h"

class KTDMultiRecordSetImpl : public ktd::KTDMultiRecordSet {
 public:
  explicit KTDMultiRecordSetImpl(ktd::KTDBaseDrv* parent) : KTDMultiRecordSet(parent, 2) {}

  void Open(int32_t, tagKTDPROPERTY*, tagKTDErrorSink*) override {}
  void Reset(tagKTDRSNAMEBINDING* order, int32_t count) override;
  void Close() override {}
  void AddAccessor(int32_t count, tagKTDRSETBINDING* bindings, void* base,
                   int32_t* accessorId) override;
  int32_t GetData(int32_t accessorId) override;
  void GetFieldCount(int32_t* count) override;
  void GetFieldValue(int32_t column, uint32_t valueType, void* buffer, int32_t bufferLength,
                     int32_t* lengthOrIndicator) override;
  void DescribeField(int32_t column, tagKTDDESCRIBEITEM* item) override;
  int32_t MoveFirst() override;
  int32_t MoveLast() override;
  int32_t MoveNext() override;
  int32_t MovePrev() override;
  int32_t IsEOF() override;
  int32_t IsBOF() override;
  void GetBookmark(void** bookmark) override;
  void AddRefBookmark(void* bookmark) override;
  void ReleaseBookmark(void* bookmark) override;
  int32_t MoveToBookmark(void* bookmark) override;
  int32_t Move(intptr_t count, int32_t origin) override;
  void GetRecCount(int32_t* count) override;
  void Edit(int32_t accessorId) override;
  void CancelEdit(int32_t accessorId) override;
  int32_t Update(int32_t accessorId, const int32_t* columns) override;
  void AddNew(int32_t accessorId) override;
  int32_t Delete() override;
  int32_t ReadBlob(int32_t column, void* buffer, int32_t* length) override;
  void WriteBlob(int32_t column, const void* data, int32_t* length) override;
  void SetBlobFilename(int32_t column, const char* fileName) override;
  void GetBlobFilename(int32_t column, char* buffer) override;
  int32_t Find(int32_t count, const tagKTDSEARCHREC* records, int32_t reserved,
               int32_t cond) override;
  int32_t PKFind(const void* keyValues, bool flag) override;
  int32_t KeyFind(int32_t cond, const void* keyValues) override;
  int32_t Lock(int32_t flags) override;
  void GetOption(int32_t id, uint32_t valueType, void* out) override;
  void SetOption(int32_t id, uint32_t valueType, void* value) override;
  int32_t MoreResults() override;
  void DeleteAccessor(int32_t accessorId) override;
  void SetData(int32_t accessorId, const int32_t* columns) override;
  void AddField(const tagKTDRSETBINDING* column, const char* name, int32_t position) override;
  void SetUserCmd(int32_t, tagKTDBINDING*, KTDHCM__*) override {}
  void RefreshRecord() override {}
  int32_t FindText(const char*) override { return KTD_RC_NOT_AVAILABLE; }

  void SwitchRecordset(int32_t result) override;
  void OpenMulti(int32_t count, tagKTDPROPERTY* props, tagKTDErrorSink* sink) override;
  void CloseMulti() override;

 private:
  // The inner entry of a slot, its result passed on, or checked (strict).
  template <class Slot, class... Args>
  int32_t passed(Slot tagKTDRSetSlots::*slot, Args... args) {
    return (table_->rs.*slot)(inner_, args...);
  }
  template <class Slot, class... Args>
  void strict(Slot tagKTDRSetSlots::*slot, Args... args) {
    check((table_->rs.*slot)(inner_, args...));
  }
  // Anything but 3 or 2 is "General fault. ".
  void check(int32_t rc);
  // Bit 0 or bit 1 passes.
  void checkPassed(int32_t rc);
  void registerKeys(int32_t result, tagKTDRSNAMEBINDING* keys);

  KTDHRS__* inner_ = nullptr;
  const tagIKTRecordSet* table_ = nullptr;
  std::map<int32_t, tagKTDRSNAMEBINDING*> resultSets_;
  std::vector<tagKTDRSNAMEBINDING> ownKeys_;
};
