// Recordset fields.  CKtdField is one column of a recordset's current row,
// over the recordset's own row memory.  CKtdFieldNumber10 shows a decimal
// column (an Oracle NUMBER(10)) as a 32-bit integer: every access rebuilds
// the integer view from the decimal column and refuses a current value
// outside the 32-bit range with "NUMBER(10) type overflow"; values written
// through it are stored back into the decimal column, and its trace text is
// the decimal column's.
#pragma once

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

 private:
  FDecimal_t* decimalRow(uint32_t row) const;

  mutable CKtdField m_inner;
  mutable bool m_busy = false;
};
