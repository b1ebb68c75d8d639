/*
 * Feeds scripted keys to a console built on in-memory devices and installed for as long as its
 * FakeConsole lives. Each poll or wait counts as one operation and first moves the keys now due
 * into the waiting queue.
 */
#include "fake_console.h"

#include <stdexcept>

void ScriptedKeys::begin_operation() {
  ++operations_;
  while (!scheduled_.empty() && scheduled_.begin()->first <= operations_) {
    waiting_.push_back(scheduled_.begin()->second);
    scheduled_.erase(scheduled_.begin());
  }
  // Runs before the queue is checked, so a key the hook types now can be taken by this same
  // operation.
  if (on_operation) on_operation(operations_);
}

bool ScriptedKeys::poll(Keystroke& keystroke) {
  begin_operation();
  if (waiting_.empty()) return false;
  keystroke = waiting_.front();
  waiting_.pop_front();
  return true;
}

Keystroke ScriptedKeys::wait() {
  begin_operation();
  // A key scheduled for operation 9 can thus be taken at operation 2; the count does not jump.
  if (waiting_.empty() && !scheduled_.empty()) {  // waiting: the next key typed comes
    waiting_.push_back(scheduled_.begin()->second);
    scheduled_.erase(scheduled_.begin());
  }
  if (waiting_.empty()) throw std::runtime_error("wait_key with no key scripted");
  const Keystroke keystroke = waiting_.front();
  waiting_.pop_front();
  return keystroke;
}

FakeConsole::FakeConsole(ConsoleFacts facts) {
  const Backends backends{&display, &output, &keys, &input, &clock};
  console = std::make_unique<Console>(facts, backends, [this] { ++restores; });
  install_console(console.get());
}

FakeConsole::~FakeConsole() { install_console(nullptr); }

int FakeConsole::run(const std::function<void()>& body) { return console->run(body); }

std::string FakeConsole::row(int row) const {
  std::string text = console->screen.row_text(row);
  // On a blank row npos + 1 wraps to 0, which erases everything.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}
