#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "wire/request_type.hpp"

namespace velto::relay {

// The relay's counters, one object for the process, handed to those who count. Counted on the
// relay's I/O thread, where they are read too, except the store's timings, which come from any
// thread that runs a statement.
class Metrics {
 public:
  // The caps a new connection may meet.
  enum class Cap : std::uint8_t { total, per_address };
  // Upper bounds of the store timings' buckets, in seconds; one more bucket holds the rest.
  static constexpr std::array<double, 7> store_buckets = {0.0001, 0.001, 0.005, 0.025, 0.1, 0.5, 2.5};

  struct StoreTimings {
    std::array<std::uint64_t, store_buckets.size() + 1> in_bucket{};  // not cumulative
    std::chrono::nanoseconds sum{};
  };

  Metrics() : start_time_(std::chrono::system_clock::now()) {}

  void requested(RequestType type) { ++requests_.at(type); }
  void refused(RequestType type) { ++refusals_.at(type); }
  void delivered() { ++deliveries_; }
  void connection_refused(Cap cap) { ++connections_refused_.at(static_cast<std::size_t>(cap)); }
  void store_statement(std::chrono::nanoseconds took);  // from any thread

  [[nodiscard]] std::uint64_t requests(RequestType type) const { return requests_.at(type); }
  [[nodiscard]] std::uint64_t refusals(RequestType type) const { return refusals_.at(type); }
  [[nodiscard]] std::uint64_t deliveries() const { return deliveries_; }
  [[nodiscard]] std::uint64_t connections_refused(Cap cap) const {
    return connections_refused_.at(static_cast<std::size_t>(cap));
  }
  [[nodiscard]] StoreTimings store_timings() const;
  [[nodiscard]] std::chrono::system_clock::time_point start_time() const { return start_time_; }

 private:
  std::chrono::system_clock::time_point start_time_;
  std::array<std::uint64_t, request_type_count> requests_{};
  std::array<std::uint64_t, request_type_count> refusals_{};
  std::uint64_t deliveries_ = 0;
  std::array<std::uint64_t, 2> connections_refused_{};
  std::array<std::atomic<std::uint64_t>, store_buckets.size() + 1> store_in_bucket_{};
  std::atomic<std::uint64_t> store_nanoseconds_{0};
};

}  // namespace velto::relay
