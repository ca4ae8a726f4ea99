#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "core/event_log.hpp"
#include "ops/metrics.hpp"

namespace velto::relay {

// Counts open connections per remote address and in total, so that one address, or everyone at
// once, cannot take every descriptor the relay has. Used on the I/O thread only.
class ConnectionGate {
 public:
  // Held by a connection for as long as it is open.
  class Slot {
   public:
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&&) = delete;
    ~Slot();

   private:
    friend class ConnectionGate;
    Slot(ConnectionGate& gate, std::optional<std::string> address)
        : gate_(&gate), address_(std::move(address)) {}
    ConnectionGate* gate_;                // null once moved from
    std::optional<std::string> address_;  // nothing when counted in the total only
  };

  ConnectionGate(std::size_t max_total, std::size_t max_per_address, EventLog& log, Metrics& metrics)
      : max_total_(max_total), max_per_address_(max_per_address), log_(log), metrics_(metrics) {}

  // Nothing when a cap is reached; the refusal is logged once until the count falls below it.
  std::optional<Slot> admit(const std::string& address);
  // Under the total cap only: a trusted proxy's connection, whose client is not known yet.
  std::optional<Slot> admit_in_total();
  [[nodiscard]] std::size_t open() const { return open_; }

 private:
  struct Address {
    std::size_t open = 0;
    bool refusal_logged = false;
  };
  bool total_reached();
  void release(const std::optional<std::string>& address);

  std::size_t max_total_;
  std::size_t max_per_address_;
  EventLog& log_;
  Metrics& metrics_;
  std::size_t open_ = 0;
  bool total_refusal_logged_ = false;
  std::map<std::string, Address, std::less<>> by_address_;
};

// How many connections fit under the process's descriptor limit, keeping room for the database,
// the listener and the threads' own descriptors; never more than `configured`.
std::size_t connections_within_descriptor_limit(std::size_t configured);

}  // namespace velto::relay
