// Accessors: sets of column bindings registered with an open recordset.
// The recordset module copies the current row into an accessor's buffers
// after every successful positioning when it has auto fetch (else only on
// request), and reads them when a row is added or edited.  CKtdDynAccessor
// is the growable kind: the recordset's default accessor, which binds every
// column to its field, is one.
#pragma once

#include <cstdint>
#include <vector>

#include "ktdbase.h"

class CKtdRecordset;

enum KTDEDIT_MODE : int32_t {
  KTDEDIT_NONE = 0,
  KTDEDIT_EDITING = 1,
  KTDEDIT_ADDING = 2,
};

class KTDCLIENT_API CKtdAccessor {
 public:
  explicit CKtdAccessor(bool autoFetch = true) : m_autoFetch(autoFetch) {}
  CKtdAccessor(const CKtdAccessor&) = default;
  CKtdAccessor& operator=(const CKtdAccessor&) = default;
  // Unregisters from the owner's list; the module keeps its registration.
  virtual ~CKtdAccessor();

  // The address binding offsets are relative to.
  virtual void* getBase() = 0;
  // The bindings, ended by a record whose ordinal is 0.
  virtual tagKTDRSETBINDING* getBindings() = 0;

  int32_t getHandle() const { return m_moduleId; }
  void SetOwner(CKtdRecordset* owner) { m_owner = owner; }
  CKtdRecordset* getOwner() const { return m_owner; }
  KTDEDIT_MODE getEditMode() const { return m_editMode; }
  bool getAutoFetch() const { return m_autoFetch; }

  // Row editing on the owner's current row with this accessor's buffers;
  // nothing happens (Delete answers 256) without an owner.  Edit and
  // Delete refuse an unpositioned cursor.  Update and Delete answer 256
  // when the module had nothing to write or delete.  Field lists are
  // 1-based column numbers ended by 0.
  void AddNew();
  void Edit();
  int32_t Update(const int32_t* columns);
  int32_t Delete();
  void SetData(const int32_t* columns);
  void CancelEdit();

 protected:
  bool m_autoFetch;
  int32_t m_moduleId = 0;
  CKtdRecordset* m_owner = nullptr;
  KTDEDIT_MODE m_editMode = KTDEDIT_NONE;

  friend class CKtdRecordset;
};

class KTDCLIENT_API CKtdDynAccessor : public CKtdAccessor {
 public:
  explicit CKtdDynAccessor(bool autoFetch = true) : CKtdAccessor(autoFetch) {}
  // A copy gets the bindings; its exported array is made on its first
  // getBindings.
  CKtdDynAccessor(const CKtdDynAccessor& other);
  CKtdDynAccessor& operator=(const CKtdDynAccessor& other);
  ~CKtdDynAccessor() override;

  int32_t AddBinding(uint32_t ordinal, KTDValType_t type, void* value, int32_t length,
                     int32_t* indicator);
  int32_t InsertBinding(int32_t index, uint32_t ordinal, KTDValType_t type, void* value,
                        int32_t length, int32_t* indicator);
  void RemoveBinding(int32_t index);
  int32_t getBindingCount() const { return static_cast<int32_t>(m_bindings.size()); }

  void* getBase() override { return this; }
  tagKTDRSETBINDING* getBindings() override;

 private:
  struct Binding {
    uint32_t ordinal;
    KTDValType_t type;
    int32_t length;
    void* value;
    int32_t* indicator;
  };
  std::vector<Binding> m_bindings;
  std::vector<tagKTDRSETBINDING> m_exported;
};
