/*
 * Sorts each store statement's duration into a bucket and adds it to a running sum, both relaxed
 * atomics, so any thread may record while the I/O thread reads a snapshot whose buckets and sum
 * may briefly disagree.
 */
#include "ops/metrics.hpp"

#include <algorithm>

namespace velto::relay {

void Metrics::store_statement(std::chrono::nanoseconds took) {
  const double seconds = std::chrono::duration<double>(took).count();
  // First bound not below the time: 0.001 s lands in the 0.001 bucket, while 3 s passes every
  // bound and lands in the last.
  const auto bucket =
      static_cast<std::size_t>(std::ranges::lower_bound(store_buckets, seconds) - store_buckets.begin());
  store_in_bucket_.at(bucket).fetch_add(1, std::memory_order_relaxed);
  // A negative duration adds zero to the sum.
  store_nanoseconds_.fetch_add(static_cast<std::uint64_t>(std::max<std::int64_t>(took.count(), 0)),
                               std::memory_order_relaxed);
}

Metrics::StoreTimings Metrics::store_timings() const {
  StoreTimings timings;
  for (std::size_t i = 0; i < store_in_bucket_.size(); ++i) {
    timings.in_bucket.at(i) = store_in_bucket_.at(i).load(std::memory_order_relaxed);
  }
  timings.sum = std::chrono::nanoseconds(store_nanoseconds_.load(std::memory_order_relaxed));
  return timings;
}

}  // namespace velto::relay
