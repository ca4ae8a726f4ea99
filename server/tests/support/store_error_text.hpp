#pragma once
#include <functional>
#include <string>

#include "store/store_error.hpp"

namespace velto::relay {

// What a store refused with, so a test can check the message says what it should and no more.
inline std::string store_error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const StoreError& error) {
    return error.what();
  }
  return "no StoreError";
}

}  // namespace velto::relay
