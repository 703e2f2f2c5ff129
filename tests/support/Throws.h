#pragma once
// The message of the exception an action throws, for tests that check both the failure and
// its text.

#include <optional>
#include <utility>

#include "platform/text/Text.h"

// The message of the E that Action throws; nullopt when it throws none.
template <class E, class F>
std::optional<WideString> MessageOf(F&& Action) {
  try {
    std::forward<F>(Action)();
  } catch (const E& Ex) {
    return Ex.Message();
  }
  return std::nullopt;
}
