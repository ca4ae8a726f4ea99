#pragma once
#include <stdexcept>

namespace velto::relay {

// The store could not do what was asked (disk full, file unreadable, schema from a newer relay).
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velto::relay
