/*
 * Builds the tables that turn a virtual key and its modifiers into a code, and finds rows in them.
 * All three are filled from the same row lists; the Cyrillic ones then get their own plain and
 * Shift columns for the first 47 rows. They stay writable, so a change made through conKeyTable
 * shows in each later lookup. A lookup walks until the end row, which therefore has to stay last.
 */
#include "ui/con/conkeytables.h"

#include <array>
#include <string>

#include "money/cp866lit.h"

namespace {

// Leaves room to spare: the Latin table fills 90 rows and each Cyrillic one 89, plus the end row.
constexpr int kRows = 93;
using Table = std::array<KeyMapRow, kRows + 1>;

constexpr int16_t kLetterAlt[26] = {286, 304, 302, 288, 274, 289, 290, 291, 279,
                                    292, 293, 294, 306, 305, 280, 281, 272, 275,
                                    287, 276, 278, 303, 273, 301, 277, 300};
constexpr char kDigitShift[] = ")!@#$%^&*(";
constexpr int16_t kDigitCtrl[10] = {257, 258, 259, 260, 261, 262, 30, 263, 264, 265};
// Indexed by the digit itself, so the code of 0 stands first although 385 follows the 384 of 9.
constexpr int16_t kDigitAlt[10] = {385, 376, 377, 378, 379, 380, 381, 382, 383, 384};

// The punctuation keys: [ ] ; ' , . / and then - = \ `.
constexpr KeyMapRow kPunctuation[] = {
    {219, '[', '{', 27, 282},  {221, ']', '}', 29, 283}, {186, ';', ':', -1, 295},
    {222, '\'', '"', -1, 296}, {188, ',', '<', -1, 307}, {190, '.', '>', -1, 308},
    {191, '/', '?', -1, 309},  {189, '-', '_', 31, 386}, {187, '=', '+', 266, 387},
    {220, '\\', '|', 28, 299}, {192, '`', '~', -1, 297},
};

// The keys that are not character keys, in the Latin table's order.
constexpr KeyMapRow kOtherKeys[] = {
    {8, 8, 8, 127, 270},       {9, 9, 271, 404, 421},     {13, 13, 13, 10, 422},
    {27, 27, 27, 27, 257},     {32, 32, 32, 259, 32},     {33, 329, 329, 388, 409},
    {34, 337, 337, 374, 417},  {35, 335, 335, 373, 415},  {36, 327, 327, 375, 407},
    {37, 331, 331, 371, 411},  {38, 328, 328, 397, 408},  {39, 333, 333, 372, 413},
    {40, 336, 336, 401, 416},  {45, 338, 338, 402, 418},  {46, 339, 339, 403, 419},
    {96, '0', 338, 402, -1},   {97, '1', 335, 373, -1},   {98, '2', 336, 401, -1},
    {99, '3', 337, 374, -1},   {100, '4', 331, 371, -1},  {101, '5', 332, 399, -1},
    {102, '6', 333, 372, -1},  {103, '7', 327, 375, -1},  {104, '8', 328, 397, -1},
    {105, '9', 329, 388, -1},  {106, '*', '*', 406, 311}, {107, '+', '+', 400, 334},
    {109, '-', '-', 398, 330}, {110, '.', '.', 339, 403}, {111, '/', '/', 405, 420},
    {112, 315, 340, 350, 360}, {113, 316, 341, 351, 361}, {114, 317, 342, 352, 362},
    {115, 318, 343, 353, 363}, {116, 319, 344, 354, 364}, {117, 320, 345, 355, 365},
    {118, 321, 346, 356, 366}, {119, 322, 347, 357, 367}, {120, 323, 348, 358, 368},
    {121, 324, 349, 359, 369}, {122, 389, 391, 393, 395}, {123, 390, 392, 394, 396},
};

constexpr KeyMapRow kEnd{-1, -1, -1, -1, -1};

// A digit's virtual key is its ASCII code: d = 2 gives {50, '2', '@', 259, 377}.
KeyMapRow digitRow(int d) {
  return {static_cast<int16_t>('0' + d), static_cast<int16_t>('0' + d),
          static_cast<int16_t>(kDigitShift[d]), kDigitCtrl[d], kDigitAlt[d]};
}

// A letter's virtual key is the ASCII code of its capital: i = 0 gives {65, 'a', 'A', 1, 286}.
KeyMapRow letterRow(int i) {
  return {static_cast<int16_t>('A' + i), static_cast<int16_t>('a' + i),
          static_cast<int16_t>('A' + i), static_cast<int16_t>(1 + i), kLetterAlt[i]};
}

Table latinTable() {
  Table t{};
  int r = 0;
  for (int d = 0; d < 10; ++d) t[r++] = digitRow(d);
  for (int i = 0; i < 26; ++i) t[r++] = letterRow(i);
  // Takes only the first seven punctuation rows; the other four are picked by index after the
  // remaining keys, so reordering kPunctuation would change this table.
  for (int i = 0; i < 7; ++i) t[r++] = kPunctuation[i];
  for (const KeyMapRow& row : kOtherKeys) t[r++] = row;
  t[r++] = kPunctuation[9];  // backslash
  t[r++] = kPunctuation[6];  // the second slash
  t[r++] = kPunctuation[7];
  t[r++] = kPunctuation[8];
  t[r++] = kPunctuation[10];
  t[r] = kEnd;
  return t;
}

// The standard Russian arrangement of the 47 character keys in CP866.
constexpr auto kRussianPlain = cp866Lit("0123456789фисвуапршолдьтщзйкыегмцчняхъжэбю.-=\\ё");
constexpr auto kRussianShift = cp866Lit(")!\"/$:,.;(ФИСВУАПРШОЛДЬТЩЗЙКЫЕГМЦЧНЯХЪЖЭБЮ,_+/Ё");
// The rows are matched to these characters by position, so a dropped or extra character has to
// stop the build instead of moving the keys after it.
static_assert(std::char_traits<char>::length(kRussianPlain.data()) == kCharacterKeys &&
              std::char_traits<char>::length(kRussianShift.data()) == kCharacterKeys);

Table cyrillicTable(bool alternative) {
  Table t{};
  int r = 0;
  for (int d = 0; d < 10; ++d) t[r++] = digitRow(d);
  for (int i = 0; i < 26; ++i) t[r++] = letterRow(i);
  for (const KeyMapRow& row : kPunctuation) t[r++] = row;
  // Replaces two columns only, so Ctrl and Alt give the Latin codes: key A gets ф and Ф but keeps
  // 1 and 286.
  for (int i = 0; i < kCharacterKeys; ++i) {
    t[i].plain = static_cast<unsigned char>(kRussianPlain[i]);
    t[i].shift = static_cast<unsigned char>(kRussianShift[i]);
  }
  // The digits are rows 0 to 9, so d is both digit and row; 2 keeps its 259 and 6 its 30.
  if (alternative)
    for (int d = 0; d < 10; ++d)
      if (d != 2 && d != 6) t[d].ctrl = -1;
  for (const KeyMapRow& row : kOtherKeys) t[r++] = row;
  t[r] = kEnd;
  return t;
}

Table tables[3] = {latinTable(), cyrillicTable(false), cyrillicTable(true)};

}  // namespace

// A layout outside 0 to 2 gets the Latin table instead of an index past the array.
KeyMapRow* conKeyTable(int layout) { return tables[layout >= 0 && layout < 3 ? layout : 0].data(); }

// The first matching row wins, so of two rows with the same key the later one has no effect.
const KeyMapRow* conKeyRow(const KeyMapRow* table, int vk) {
  for (; table->vk != -1; ++table)
    if (table->vk == vk) return table;
  return nullptr;
}
