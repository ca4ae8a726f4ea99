#pragma once
#include "domain/ids.hpp"

namespace velto::relay {

// Who has at least one signed-in connection right now.
class PresenceView {
 public:
  PresenceView() = default;
  PresenceView(const PresenceView&) = delete;
  PresenceView& operator=(const PresenceView&) = delete;
  PresenceView(PresenceView&&) = delete;
  PresenceView& operator=(PresenceView&&) = delete;
  virtual ~PresenceView() = default;

  [[nodiscard]] virtual bool is_online(UserId user) const = 0;
};

}  // namespace velto::relay
