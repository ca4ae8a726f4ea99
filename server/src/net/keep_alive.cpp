/*
 * Reports at each check what a quiet connection is due, a ping or giving up, at most once per half
 * idle timeout.
 */
#include "net/keep_alive.hpp"

namespace velto::relay {

KeepAlive::Action KeepAlive::check(Clock::time_point now) {
  if (now < next_) return Action::none;
  next_ = now + interval_;
  if (heard_) {
    heard_ = false;
    pinged_ = false;
    return Action::none;
  }
  if (pinged_) return Action::give_up;
  pinged_ = true;
  return Action::ping;
}

}  // namespace velto::relay
