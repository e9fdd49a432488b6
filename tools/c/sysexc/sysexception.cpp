// The fault exceptions and their texts.
#include "sysexc/sysexception.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Builds the exception objects thrown for faults and chooses their messages. The base constructor
// starts with the text of the kind; KTNativeException then replaces it with a formatted sentence
// for an access violation, or with the text of the code if the table has one. A message is
// therefore a pointer either to a constant string or into the object's own text_, and copying has
// to keep these two cases apart.
struct KindText {
  int32_t kind;
  const char* text;
};

const KindText kindTexts[] = {
    {excKindIllegal, "Illegal operation"},
    {excKindPrivileged, "Privileged operation"},
    {excKindStackOverflow, "Stack overflow"},
    {excKindAccess, "Access violation"},
    {excKindAlignment, "Missing alignment"},
    {excKindAddress, "Address error"},
    {excKindFltDivide, "Floating-point division by zero"},
    {excKindFltOverflow, "Floating-point overflow"},
    {excKindFltInexact, "Floating-point inexact result"},
    {excKindFltUnderflow, "Floating-point underflow"},
    {excKindFltInvalid, "Floating-point invalid operation"},
    {excKindFltOther, "Floating-point platform-specific error"},
    {excKindIntDivide, "Integer division by zero"},
    {excKindIntOverflow, "Integer overflow"},
    {excKindOsSpecific, "OS-specific exception"},
};

struct CodeText {
  uint32_t code;
  const char* text;
};

// Access violation has no entry here, since its message is formatted from the record instead.
const CodeText codeTexts[] = {
    {excGuardPage,
     "Guard Page Exception: A page of memory that marks the end of a data structure, such as a "
     "stack or an array, has been accessed"},
    {excMisalignment,
     "Alignment Fault: A datatype misalignment was detected in a load or store instruction"},
    {excInPageError, "The required data was not placed into memory because of an I/O error"},
    {excIllegalInstruction, "An attempt was made to execute an illegal instruction"},
    {excNoncontinuable, "Cannot Continue: Windows NT cannot continue from this exception"},
    {excInvalidDisposition,
     "An invalid exception disposition was returned by an exception handler"},
    {excArrayBounds, "Array bounds exceeded"},
    {excFltDenormal, "Floating-point denormal operand"},
    {excFltDivideByZero, "Floating-point division by zero"},
    {excFltInexact, "Floating-point inexact result"},
    {excFltInvalid, "Floating-point invalid operation"},
    {excFltOverflow, "Floating-point overflow"},
    {excFltStackCheck, "Floating-point stack check"},
    {excFltUnderflow, "Floating-point underflow"},
    {excIntDivideByZero, "Integer division by zero"},
    {excIntOverflow, "Integer overflow"},
    {excPrivInstruction, "Privileged instruction"},
    {excStackOverflow, "Stack Overflow"},
};

}  // namespace

const char* excKindText(int32_t kind) {
  for (const KindText& k : kindTexts)
    if (k.kind == kind) return k.text;
  // An empty string instead of null keeps what() printable for an unknown kind.
  return "";
}

KTSystemException::KTSystemException(int32_t kind, uint32_t code, uintptr_t address) noexcept
    : KTException("KTSystemException"),
      kind_(kind),
      code_(code),
      message_(excKindText(kind)),
      address_(address) {}

KTSystemException::KTSystemException(const KTSystemException& other) noexcept : KTException(other) {
  copyFrom(other);
}

KTSystemException& KTSystemException::operator=(const KTSystemException& other) noexcept {
  if (this != &other) {
    KTException::operator=(other);
    copyFrom(other);
  }
  return *this;
}

void KTSystemException::copyFrom(const KTSystemException& other) noexcept {
  // Shared by copy construction and assignment, so a new field of this class must be added here to
  // be copied by either.
  kind_ = other.kind_;
  code_ = other.code_;
  address_ = other.address_;
  // Copying the pointer unchanged would leave the copy reading the source's text_, which dangles
  // once the source is destroyed. A formatted message is therefore redirected to this object's
  // text_, while a constant string is simply shared.
  message_ = other.message_ == other.text_ ? text_ : other.message_;
}

const char* KTSystemException::what() const noexcept { return message_; }

uintptr_t KTSystemException::address() const noexcept { return address_; }

KTNativeException::KTNativeException(int32_t kind, uint32_t code, const ExcRecord& record) noexcept
    : KTSystemException(kind, code, record.address), record_(record) {
  // With address 0x401000, info[0] = 1 and info[1] = 0x10 the message reads "The instruction at
  // 0x00401000 referenced memory at 0x00000010, the memory could not be written". A text longer
  // than text_ is cut by snprintf.
  if (code == excAccessViolation) {
    // Addresses take at least the eight digits of the original text and
    // as many more as the machine's addresses need.
    std::snprintf(text_, sizeof text_,
                  "The instruction at 0x%08" PRIXPTR " referenced memory at 0x%08" PRIXPTR
                  ", the memory could not be %s",
                  record.address, record.info[1], record.info[0] != 0 ? "written" : "read");
    message_ = text_;
    return;
  }
  // A code without an entry keeps the kind's text set by the base constructor. For excInPageError
  // the general "OS-specific exception" gives way to the sentence about the I/O error.
  for (const CodeText& c : codeTexts)
    if (c.code == code) message_ = c.text;
}

// The base constructor has already settled the message through copyFrom, so only the record
// remains. Its chained pointer is copied as it is, not what it points to.
KTNativeException::KTNativeException(const KTNativeException& other) noexcept
    : KTSystemException(other), record_(other.record_) {}

KTNativeException& KTNativeException::operator=(const KTNativeException& other) noexcept {
  if (this != &other) {
    KTSystemException::operator=(other);
    record_ = other.record_;
  }
  return *this;
}
