// A program's window brought to the front when another program asks for it
// (a second start of the program, the client's Manage Tool menu): a hidden
// window is shown, a minimised one is restored only when the request asks
// for it, and the window otherwise keeps its state: a maximised window
// stays maximised.
//
// GUI thread, but for the handler QueuedRaise makes, which may run on any
// thread.
#pragma once

#include <functional>

class QWidget;

namespace vimra {

void BringWindowToFront(QWidget* window, bool restoreMinimised);

// A raise handler for the window registry: it hands the request to the
// window's thread, where BringWindowToFront carries it out; a window gone
// by then is left alone.
std::function<void(bool restoreMinimised)> QueuedRaise(QWidget* window);

}  // namespace vimra
