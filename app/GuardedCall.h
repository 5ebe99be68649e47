#pragma once
// The program's last line of defence: an error that leaves an event handler is shown in a
// message box and the program goes on. No exception may reach the toolkit's event loop.

#include <functional>
#include <utility>

#include "app/UserDialogs.h"

// Runs `handler`; an error it raises is shown by its message. Never throws.
void RunGuarded(IUserDialogs& dialogs, const std::function<void()>& handler) noexcept;

// Wraps `handler` for connecting to a signal.
template <class Handler>
auto Guarded(IUserDialogs& dialogs, Handler handler) {
  return [&dialogs, handler = std::move(handler)] { RunGuarded(dialogs, handler); };
}
