// Processor faults as exceptions.
//
// KTSystemException carries a fault kind, the Windows exception code the
// fault is known by, a message and the address of the fault.  Its what()
// is the message: the kind's text, or a code-specific text.
// KTNativeException adds a copy of the exception record; an access
// violation's message is formatted into the object's own text, and a copy
// points into the copy's text.  Both have default visibility so that a
// catch in one library matches a throw in another.
#pragma once

#include <cstdint>

#include "core/ktexception.h"

// The fault kinds.
enum : int32_t {
  excKindIllegal = 1,
  excKindPrivileged = 2,
  excKindStackOverflow = 3,
  excKindAccess = 4,
  excKindAlignment = 5,
  excKindAddress = 6,
  excKindFltDivide = 7,
  excKindFltOverflow = 8,
  excKindFltInexact = 9,
  excKindFltUnderflow = 10,
  excKindFltInvalid = 11,
  excKindFltOther = 12,
  excKindIntDivide = 13,
  excKindIntOverflow = 14,
  excKindOsSpecific = 39321,
};

// The Windows exception codes the runtime knows.
enum : uint32_t {
  excGuardPage = 0x80000001u,
  excMisalignment = 0x80000002u,
  excAccessViolation = 0xC0000005u,
  excInPageError = 0xC0000006u,
  excIllegalInstruction = 0xC000001Du,
  excNoncontinuable = 0xC0000025u,
  excInvalidDisposition = 0xC0000026u,
  excArrayBounds = 0xC000008Cu,
  excFltDenormal = 0xC000008Du,
  excFltDivideByZero = 0xC000008Eu,
  excFltInexact = 0xC000008Fu,
  excFltInvalid = 0xC0000090u,
  excFltOverflow = 0xC0000091u,
  excFltStackCheck = 0xC0000092u,
  excFltUnderflow = 0xC0000093u,
  excIntDivideByZero = 0xC0000094u,
  excIntOverflow = 0xC0000095u,
  excPrivInstruction = 0xC0000096u,
  excStackOverflow = 0xC00000FDu,
};

// The exception record of a fault: for an access violation info[0] is 1
// for a write and info[1] the address referenced.
struct ExcRecord {
  uint32_t code;
  uint32_t flags;
  ExcRecord* chained;
  uintptr_t address;
  uint32_t paramCount;
  uintptr_t info[15];
};

// The record and the machine context (a ucontext_t) of a fault.
struct ExcPointers {
  ExcRecord* record;
  void* context;
};

// The kind's text; "" for a kind without one.
const char* excKindText(int32_t kind);

class __attribute__((visibility("default"))) KTSystemException : public KTException {
 public:
  KTSystemException(int32_t kind, uint32_t code, uintptr_t address = 0) noexcept;
  KTSystemException(const KTSystemException& other) noexcept;
  KTSystemException& operator=(const KTSystemException& other) noexcept;
  const char* what() const noexcept override;
  virtual uintptr_t address() const noexcept;
  int32_t kind() const noexcept { return kind_; }
  uint32_t code() const noexcept { return code_; }

 protected:
  // Keeps a message that points into this object's own text pointing there
  // after a copy.
  void copyFrom(const KTSystemException& other) noexcept;

  int32_t kind_;
  uint32_t code_;
  const char* message_;
  uintptr_t address_;
};

class __attribute__((visibility("default"))) KTNativeException : public KTSystemException {
 public:
  KTNativeException(int32_t kind, uint32_t code, const ExcRecord& record) noexcept;
  KTNativeException(const KTNativeException& other) noexcept;
  KTNativeException& operator=(const KTNativeException& other) noexcept;
  const ExcRecord& record() const noexcept { return record_; }

 private:
  ExcRecord record_;
};
