// The field editor on an 80 x 25 headless screen, its keys pushed into the
// key queue beforehand (every script ends with a key that leaves).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "../engine/screenfixture.h"
#include "ui/con/keyqueue.h"
#include "ui/field/fieldedit.h"

class EditTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    while (keyPop()) {
    }
  }

  // Edits text in a buffer of bufSize bytes at (0, 0) with the keys; the
  // key that ended editing.
  int edit(const std::string& text, int width, int bufSize, std::vector<int> keys,
           const PanelField* field = nullptr, int editable = 1) {
    buffer_.assign(static_cast<std::size_t>(bufSize), '\0');
    std::memcpy(buffer_.data(), text.data(), text.size());
    keys.push_back(0);
    keyPushMany(keys.data());
    return fieldEditLine(0, 0, buffer_.data(), &scroll_, &cursor_, width, bufSize, &state_,
                         &insert_, field, editable, &changed_);
  }
  std::string text() const { return buffer_.data(); }
  std::string row(int n) const { return ScreenTest::row(0, 0, n); }

  std::vector<char> buffer_;
  int scroll_ = 0, cursor_ = 0, state_ = 0, insert_ = 1, changed_ = 0;
};
