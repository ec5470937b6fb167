#pragma once

// The text a failure shows the user, for tests that check it word for word.

#include <string>
#include <utility>

#include "signal/error.h"

namespace sonavel::test {

// The message of the Error `action` throws, or "no error" when it returns.
template <class Action>
std::string ErrorMessageOf(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const Error& error) {
    return error.what();
  }
  return "no error";
}

}  // namespace sonavel::test
