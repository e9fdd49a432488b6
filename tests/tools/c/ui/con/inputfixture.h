// Console input on a headless back end: events put straight into its queue
// and translated one by one, with the port's input state fresh for each
// test.
#pragma once

#include <vector>

#include "portfixture.h"
#include "ui/con/coninput.h"

class InputTest : public PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    conInput() = ConInputState{};
  }
  void TearDown() override {
    conInput() = ConInputState{};
    PortTest::TearDown();
  }

  static ConEvent key(bool down, uint16_t vk, uint16_t scan, uint8_t ch, uint32_t control = 0) {
    ConEvent e{};
    e.kind = ConEventKind::key;
    e.key = {down, 1, vk, scan, ch, control};
    return e;
  }
  static ConEvent mouse(int x, int y, uint32_t buttons, uint32_t flags = 0, uint32_t control = 0) {
    ConEvent e{};
    e.kind = ConEventKind::mouse;
    e.mouse = {x, y, buttons, control, flags};
    return e;
  }
  // The codes of the events, each translated on its own (0 included).
  std::vector<int> codes(const std::vector<ConEvent>& events) {
    std::vector<int> out;
    for (const ConEvent& e : events) {
      backend_->inject(e, false);
      out.push_back(conReadInput(3, 0));
    }
    return out;
  }
  // A key press and its release; the code of the press.
  int press(uint16_t vk, uint16_t scan, uint8_t ch, uint32_t control = 0) {
    const int code = codes({key(true, vk, scan, ch, control)})[0];
    codes({key(false, vk, scan, ch, control)});
    return code;
  }
};
