/*
 * Counts open connections in total and per remote address. Each admission hands out a move-only
 * Slot, whose destructor returns the count through release. A refusal at a cap is counted in
 * metrics every time but logged once. The flag that stops repeat logs is cleared when release
 * brings the count back below the cap. A per-address entry is erased when its count reaches zero.
 * connections_within_descriptor_limit lowers a configured cap to fit the process's descriptor
 * limit.
 */
#include "net/connection_gate.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <utility>

namespace velto::relay {
namespace {

// The database with its log and shared memory, the listener, the health and metrics endpoint with
// its few connections, standard streams, the event loop's own descriptors, TLS files read at start,
// and some to spare.
constexpr std::size_t reserved_descriptors = 64;

}  // namespace

// Nulling the source's gate makes its destructor do nothing, so each admission is released only
// once.
ConnectionGate::Slot::Slot(Slot&& other) noexcept
    : gate_(std::exchange(other.gate_, nullptr)), address_(std::move(other.address_)) {}

ConnectionGate::Slot::~Slot() {
  if (gate_ != nullptr) gate_->release(address_);
}

bool ConnectionGate::total_reached() {
  if (open_ < max_total_) return false;
  metrics_.connection_refused(Metrics::Cap::total);
  if (!std::exchange(total_refusal_logged_, true)) {
    log_.server_event("refusing connections: " + std::to_string(open_) + " open, the most in total",
                      LogLevel::warning);
  }
  return true;
}

std::optional<ConnectionGate::Slot> ConnectionGate::admit_in_total() {
  if (total_reached()) return std::nullopt;
  ++open_;
  return Slot(*this, std::nullopt);
}

std::optional<ConnectionGate::Slot> ConnectionGate::admit(const std::string& address) {
  if (total_reached()) return std::nullopt;
  // operator[] creates a zero entry for an address seen for the first time.
  Address& count = by_address_[address];
  if (count.open >= max_per_address_) {
    metrics_.connection_refused(Metrics::Cap::per_address);
    if (!std::exchange(count.refusal_logged, true)) {
      log_.server_event("refusing connections from " + address + ": " + std::to_string(count.open) +
                            " open, the most per address",
                        LogLevel::warning);
    }
    return std::nullopt;
  }
  ++count.open;
  ++open_;
  return Slot(*this, address);
}

void ConnectionGate::release(const std::optional<std::string>& address) {
  --open_;
  // Clears the flag, so the next refusal at the total cap is logged again.
  if (open_ < max_total_) total_refusal_logged_ = false;
  // Slots from admit_in_total carry no address and only count toward the total.
  if (!address) return;
  const auto count = by_address_.find(*address);
  if (count == by_address_.end()) return;
  if (--count->second.open == 0) {
    by_address_.erase(count);
  } else if (count->second.open < max_per_address_) {
    // Dropping below the cap rearms the per-address log line, like the total's.
    count->second.refusal_logged = false;
  }
}

std::size_t connections_within_descriptor_limit(std::size_t configured) {
  rlimit limit{};
  // When the limit cannot be read or is unlimited, the configured value stands.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return configured;
  const auto descriptors = static_cast<std::size_t>(limit.rlim_cur);
  // Above 128 descriptors, 64 are held back, so a limit of 1024 allows up to 960. At 128 or fewer,
  // half are held back, so 100 allows 50.
  return std::min(configured, descriptors > 2 * reserved_descriptors ? descriptors - reserved_descriptors
                                                                     : descriptors / 2);
}

}  // namespace velto::relay
