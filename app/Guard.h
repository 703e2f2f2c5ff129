#pragma once
// Runs a window's handler so that nothing it throws reaches the toolkit's event loop: the
// application object shows the failure and the program goes on.

#include <exception>
#include <utility>

#include "platform/classes/Forms.h"

namespace quorvane::app {

// The message for a failure that carries none of its own.
inline constexpr char16_t kUnknownFailure[] = u"Unknown failure";

// noexcept on purpose: if even the error box fails, ending the program is all that is left.
template <class F>
void Guard(F&& Handler) noexcept {
  try {
    std::forward<F>(Handler)();
  } catch (const std::exception& E) {
    Application().HandleException(E);
  } catch (...) {
    Application().ShowException(kUnknownFailure);
  }
}

}  // namespace quorvane::app
