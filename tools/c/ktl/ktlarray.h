// TArray: the interpreter's native array object.
//
// Elements are value cells in chunks that never move once allocated (an
// element's address stays valid while the array lives); a cumulative
// index over the chunks finds an element in O(log chunks).  Any access at
// or past the allocated cells grows the array by one chunk of
// max(index - allocated + 1, the first chunk size when nothing is
// allocated yet, else the growth size) UNDEFINED cells, and any access at
// or past the count extends the count to index + 1.  With check-bounds set
// an index outside 0..count-1 raises runtime error 82 "[index]" instead.
// More than kArrayMaxCells cells is an allocation failure (message 15,
// trap 1).  The reference count has 32 bits.
//
// Members through the object's ExtObjTable: properties "Size" (-100),
// "Value" and "def" (-101, the element given by the call's argument 1),
// "CvtToSafeArray" and "MarshalByVal" (-102), "CvtToBinArray" (-104),
// "CheckBounds" (-105), an id from 0 up the element itself; methods -3
// (initialise from the call's arguments from argument 1) and "sort" (-103,
// a comparator called with the extra value, element d + 1 and element d,
// exchanging them on a result above 0) and "createEnum" (-4, an object of
// the class "$TEnumArray" initialised through its method -3 with the
// call's arguments).  The enumerator holds a reference to its array; its
// method "next" moves to the next element and answers whether there is
// one, its property "item" is a copy of that element (UNDEFINED when there
// is none).  It walks the array as it stands at each step.
#pragma once

#include <cstdint>

#include "ktl/ktlobject.h"
#include "ktl/ktlvalue.h"

struct TArray;

inline constexpr int32_t kArrayFirstChunk = 50;
inline constexpr int32_t kArrayGrowth = 10;
inline constexpr int32_t kArrayMaxCells = 1 << 26;

// Member ids.
inline constexpr int32_t kArrayIdInit = -3;
inline constexpr int32_t kArrayIdEnum = -4;
inline constexpr int32_t kArrayIdSize = -100;
inline constexpr int32_t kArrayIdValue = -101;
inline constexpr int32_t kArrayIdMarshal = -102;
inline constexpr int32_t kArrayIdSort = -103;
inline constexpr int32_t kArrayIdBinary = -104;
inline constexpr int32_t kArrayIdCheck = -105;

// Registers the provider of "TArray" and "$TEnumArray" objects with the
// current module: the arrays and enumerators it makes stay in its lists
// while they live, and its clean-up destroys those still there (the
// enumerators first).  An array's enumerators come from the provider that
// made the array, or stand alone for an array of none.  False without a
// current module.
bool ktlRegisterArrayClass();

// A new array with reference count 1 (null when out of memory, with
// message 15 sent).
TArray* ktlArrayNew(int32_t firstChunk, int32_t growth);
TArray* ktlArrayNewDefault();
// The built-in TArray(): a new array of the "TArray" provider (standing
// alone without one) initialised from the call's arguments from argument
// 0 by method -3's rules, the result OBJECT.
void ktlArrayBuiltin();
const ExtObjTable* ktlArrayTable();
// The object when it is an array, else null.
TArray* ktlAsArray(void* object);
// The count, or -1 for a non-array.
int32_t ktlArraySize(void* object);
// Cell i (growing the array); null for a negative index or a non-array.
ScriptValue* ktlArrayElem(void* object, int32_t i);
// Copies cell into element i (nothing for a negative index or a
// non-array).
void ktlArraySetElem(void* object, int32_t i, const ScriptValue* cell);
// Releases every allocated value and sets the count to 0 (the cells stay).
void ktlArrayClear(void* object);
// The cells allocated, in chunks, and the number of chunks.
int32_t ktlArrayAllocated(void* object);
int32_t ktlArrayChunkCount(void* object);
// Flags: each answers its previous value (0 for a non-array).
int32_t ktlArraySetMarshal(void* object, int32_t flag);
int32_t ktlArraySetBinary(void* object, int32_t n);  // ignored when n < 0
int32_t ktlArraySetCheck(void* object, int32_t flag);
int32_t ktlArrayMarshal(void* object);

// Marks: message 116 stores the code as the array's mark word and passes
// it on to every OBJECT element in index order, unless the word already
// held it; the previous word.  Message 117 stores a new word and answers
// the old one.
int32_t ktlArrayMark(void* object, uint16_t code);
uint16_t ktlArrayMarkWord(void* object);
int32_t ktlArrayRefs(void* object);
// The live arrays of the "TArray" provider in the order they were made
// (null past the last).
void* ktlArrayFirstLive();
void* ktlArrayNextLive(void* array);
// Their number.
int32_t ktlArrayLiveCount();
