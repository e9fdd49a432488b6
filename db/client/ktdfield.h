// Recordset fields.  CKtdField is one column of a recordset's current row,
// over the recordset's own row memory.  CKtdFieldNumber10 shows a decimal
// column (an Oracle NUMBER(10)) as a 32-bit integer: every access rebuilds
// the integer view from the decimal column and refuses a current value
// outside the 32-bit range with "NUMBER(10) type overflow"; values written
// through it are stored back into the decimal column, and its trace text is
// the decimal column's (so tracing never reports an overflow).
//
// A KTDBLOB or KTDCLOB column is usually too large for the row buffer: its
// field streams the value through the recordset module instead, in pieces
// (read, write) or through a file (setBlobFilename, getBlobFilename).  Any
// other type throws "Stream operations work on BLOB fields only" (Source 6)
// before the module is asked.
#pragma once

#include <cstddef>

#include "ktdfldbase.h"

class CKtdRecordset;

extern template class KTDCLIENT_API CKtdFldBase<tagIKTRecordSet, KTDHRS__*, CKtdRecordset>;

class KTDCLIENT_API CKtdField : public CKtdFldBase<tagIKTRecordSet, KTDHRS__*, CKtdRecordset> {
 public:
  CKtdField(CKtdRecordset* recordset, const char* name, KTDValType_t type, void* buffer,
            int32_t length, int32_t* indicator);
  CKtdField(const CKtdField&) = default;
  CKtdField& operator=(const CKtdField&) = default;
  ~CKtdField() override;

 private:
  void requireBlob() const;

 public:
  // The next piece of the current row's value, at most length bytes; the
  // bytes delivered, 0 at the end of the value.
  int32_t read(void* buffer, int32_t length);
  // Appends length bytes to the current row's value (opening the recordset
  // first); the bytes the module took.  Marks the field modified.
  int32_t write(const void* data, int32_t length);
  void setBlobFilename(const char* fileName);
  // The column's file name with its terminator into buffer of size bytes;
  // a name that does not fit throws and leaves buffer an empty text.
  void getBlobFilename(char* buffer, size_t size);

  friend class CKtdFieldNumber10;
  friend class CKtdRecordset;
};

class KTDCLIENT_API CKtdFieldNumber10 : public CKtdField {
 public:
  CKtdFieldNumber10(CKtdRecordset* recordset, const char* name, KTDValType_t type, void* buffer,
                    int32_t length, int32_t* indicator);
  CKtdFieldNumber10(const CKtdFieldNumber10& other);
  CKtdFieldNumber10& operator=(const CKtdFieldNumber10& other);
  ~CKtdFieldNumber10() override;

 protected:
  int32_t setIndex(int32_t index) override;

 public:
  void* getDataPtr() override;
  void setNull() override;
  void setReadOnly(bool readOnly) override;
  void setModified(bool modified) override;
  void setStatus(int32_t status) override;
  void setValueLen(int32_t length) override;
  int32_t getValueLen() override;
  int32_t getBufferLen() override;
  int32_t getLen() override;
  void SetExtraInfo(tagIKTRecordSet* table, KTDHRS__* handle, CKtdRecordset* owner,
                    int32_t ordinal) override;
  KTDValType_t getType() override;
  void* getValPtr() override;

 protected:
  void synchronize() const;
  void storeDone() override;
  const void* traceDataPtr() override;
  int32_t traceValueLen() override;

 private:
  FDecimal_t* decimalRow(uint32_t row) const;

  mutable CKtdField m_inner;
  mutable bool m_busy = false;
};
