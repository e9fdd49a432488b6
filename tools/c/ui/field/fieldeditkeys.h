// The keys and edit states the two single-line editors share (fieldedit.h).
#pragma once

namespace fieldedit {

enum : int {
  kKeyLiteral = 1,
  kKeyBackspace = 8,
  kKeyHome = 327,
  kKeyEnd = 335,
  kKeyInsert = 338,
  kKeyDelete = 339,
};

enum : int { kFresh = 0, kPositioned = 1, kChanged = 2 };

}  // namespace fieldedit
