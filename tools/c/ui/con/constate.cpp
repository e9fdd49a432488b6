/*
 * Holds the process's one console state and back end. A replaced back end starts with no columns
 * or rows until conReread takes its size.
 */
#include "ui/con/constate.h"

#include "console/conselect.h"

namespace {

ConsoleState state;
std::unique_ptr<ConsoleBackend> backend;

}  // namespace

ConsoleState& conState() { return state; }

ConsoleBackend& conBackend() {
  if (!backend) backend = conBackendFromEnvironment();
  return *backend;
}

void conInstallBackend(std::unique_ptr<ConsoleBackend> replacement) {
  backend = std::move(replacement);
  state = ConsoleState{};
}

void conReread() {
  const ConSize size = conBackend().size();
  state.cols = size.cols;
  state.rows = size.rows;
  // The buffer's length must equal cols, as clipRun in conoutput.cpp takes the column count from
  // it.
  state.rowBuffer.assign(static_cast<std::size_t>(size.cols), ConCell{0x20, state.textAttr});
}
