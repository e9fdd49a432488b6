// TDecimalValue: the code FDecimal and FMoney share.  Both are one FDecimal_t
// and nothing else (no virtual functions), so a record field or value buffer
// holding an FDecimal_t is used in place as either class.  Units says how the
// class counts numbers given to it or taken from it:
//   numeric         the scale of integer and floating construction, of the
//                   conversions to floating values and of *= by a floating value
//   storedDecimals  the decimals round, floor and ceil count from
//   textDecimals    the decimals toText writes when none are asked for
//   explicitNumbers whether numbers need an explicit construction
// Texts, arithmetic between two values, *= by an integer and remainder count
// whole units whatever Units says.  Every error is an FDecimal_Exception from
// the core routines; compound operations change the object only where the
// core routine does (a failed += or -= leaves the wrapped sum), construction
// and assignment from numbers work through a temporary.
#pragma once

#include <compare>
#include <concepts>
#include <cstring>
#include <type_traits>

#include "money/fdecimal_t.h"

template <class Derived, class Units>
class TDecimalValue {
 public:
  constexpr TDecimalValue() noexcept : v_{0} {}
  constexpr TDecimalValue(const FDecimal_t& v) noexcept : v_(v) {}
  template <std::integral Int>
  explicit(Units::explicitNumbers) TDecimalValue(Int n) {
    fdecFromInteger(&v_, Units::numeric, n);
  }
  template <std::floating_point Real>
  explicit(Units::explicitNumbers) TDecimalValue(Real x) {
    if constexpr (std::is_same_v<Real, float>)
      fdecFromFloat(&v_, Units::numeric, x);
    else if constexpr (std::is_same_v<Real, double>)
      fdecFromDouble(&v_, Units::numeric, x);
    else
      fdecFromLongDouble(&v_, Units::numeric, x);
  }
  explicit TDecimalValue(const char* text) { fdecParse(&v_, text); }
  explicit TDecimalValue(const char16_t* text) { fdecParseW(&v_, text); }

  Derived& operator=(const FDecimal_t& v) noexcept {
    v_ = v;
    return self();
  }
  template <class Number>
  requires std::is_arithmetic_v<Number> Derived& operator=(Number n) {
    v_ = Derived(n).v_;
    return self();
  }

  static constexpr Derived minValue() noexcept { return Derived(fdecMinValue()); }
  static constexpr Derived maxValue() noexcept { return Derived(fdecMaxValue()); }
  static constexpr Derived zero() noexcept { return Derived(fdecZero()); }

  // The 8 bytes into the caller's FDecimal_t, into a record field that may
  // be unaligned, and back from such a field.
  FDecimal_t& getValue(FDecimal_t& out) const noexcept { return out = v_; }
  constexpr FDecimal_t getValue() const noexcept { return v_; }
  void* copyTo(void* field) const noexcept { return std::memcpy(field, &v_, sizeof v_); }
  Derived& copyOut(const void* field) noexcept {
    std::memcpy(&v_, field, sizeof v_);
    return self();
  }

  explicit operator double() const noexcept { return fdecToDouble(v_, Units::numeric); }
  explicit operator long double() const noexcept { return fdecToLongDouble(v_, Units::numeric); }
  constexpr bool operator!() const noexcept { return fdecIsZero(v_); }

  // See fdecToText: null for a null buffer, length <= 0, negative decimals
  // or a buffer too short; length does not count the terminator.
  char* toText(char* buffer, int length) const {
    return fdecToText(v_, Units::textDecimals, buffer, length);
  }
  char* toText(int decimals, char* buffer, int length) const {
    return fdecToText(v_, decimals, buffer, length);
  }
  char16_t* toText(char16_t* buffer, int length) const {
    return fdecToTextW(v_, Units::textDecimals, buffer, length);
  }
  char16_t* toText(int decimals, char16_t* buffer, int length) const {
    return fdecToTextW(v_, decimals, buffer, length);
  }

  Derived& operator+=(const Derived& b) {
    fdecAdd(&v_, b.v_);
    return self();
  }
  Derived& operator-=(const Derived& b) {
    fdecSub(&v_, b.v_);
    return self();
  }
  Derived& operator*=(const Derived& b) {
    fdecMul(&v_, decScaleFDecimal, b.v_);
    return self();
  }
  Derived& operator/=(const Derived& b) {
    fdecDiv(&v_, decScaleFDecimal, b.v_);
    return self();
  }
  // Multiplies by the integer as a plain factor.
  template <std::integral Int>
  Derived& operator*=(Int n) {
    FDecimal_t factor;
    fdecFromInteger(&factor, decScaleFDecimal, n);
    fdecMul(&v_, decScaleFDecimal, factor);
    return self();
  }
  // The value in numeric units times f, in floating point, converted back;
  // on error the object keeps its value.
  template <std::floating_point Real>
  Derived& operator*=(Real f) {
    FDecimal_t product;
    fdecFromLongDouble(&product, Units::numeric, fdecToLongDouble(v_, Units::numeric) * f);
    v_ = product;
    return self();
  }

  Derived operator-() const { return Derived(fdecNegate(v_)); }
  Derived abs() const { return Derived(fdecAbs(v_)); }
  // Rounded to `decimals` decimals of the numeric unit in a mode of
  // fdecRound: 0 half away from zero, 2 down, 3 up, any other truncates.
  Derived round(int decimals, int mode) const {
    return Derived(fdecRound(v_, Units::storedDecimals, decimals, mode));
  }

  friend Derived operator+(Derived a, const Derived& b) { return a += b; }
  friend Derived operator-(Derived a, const Derived& b) { return a -= b; }
  friend Derived operator*(Derived a, const Derived& b) { return a *= b; }
  friend Derived operator/(Derived a, const Derived& b) { return a /= b; }
  friend constexpr bool operator==(const Derived& a, const Derived& b) noexcept {
    return fdecEqual(a.v_, b.v_);
  }
  friend constexpr std::strong_ordering operator<=>(const Derived& a, const Derived& b) noexcept {
    return a.v_.value <=> b.v_.value;
  }
  friend Derived abs(const Derived& a) { return a.abs(); }
  friend Derived floor(const Derived& a) { return a.round(0, fdecRoundDown); }
  friend Derived ceil(const Derived& a) { return a.round(0, fdecRoundUp); }
  // a - b * q, q being a / b rounded to whole units half away from zero.
  friend Derived remainder(const Derived& a, const Derived& b) {
    FDecimal_t q = a.v_;
    fdecDiv(&q, decScaleFDecimal, b.v_);
    FDecimal_t r = b.v_;
    fdecMul(&r, decScaleFDecimal, fdecRound(q, 4, 0, fdecRoundHalfAway));
    FDecimal_t result = a.v_;
    fdecSub(&result, r);
    return Derived(result);
  }

 protected:
  FDecimal_t v_;

 private:
  Derived& self() noexcept { return static_cast<Derived&>(*this); }
};
