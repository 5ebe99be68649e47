#include "app/GuardedCall.h"

#include "engine/ErrorText.h"

void RunGuarded(IUserDialogs& dialogs, const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (...) {
    const TErrorText error = DescribeCurrentException();
    try {
      dialogs.ShowMessage(error.Message);
    } catch (...) {
      // Showing the message failed too (out of memory); there is nobody left to tell.
    }
  }
}
