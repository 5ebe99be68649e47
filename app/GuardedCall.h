#pragma once
// The program's last line of defence: an error that leaves an event handler is shown in a
// message box and the program goes on. No exception may reach the toolkit's event loop.

#include <QAbstractButton>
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

// Connects a click of `button` to `owner`'s `handler`, guarded.
template <class Owner>
void ConnectGuardedClick(QAbstractButton* button, Owner* owner, IUserDialogs& dialogs,
                         void (Owner::*handler)()) {
  QObject::connect(button, &QAbstractButton::clicked, owner,
                   Guarded(dialogs, [owner, handler] { (owner->*handler)(); }));
}
