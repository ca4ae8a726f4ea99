#pragma once
#include <cstddef>
#include <string>

#include "core/password_job_queue.hpp"
#include "ops/metrics.hpp"

namespace velto::relay {

// What the relay holds at the moment of a scrape, read from its parts rather than counted.
struct Gauges {
  std::size_t connections = 0;  // open, from acceptance on, handshakes included
  std::size_t signed_in_users = 0;
  std::size_t signed_in_connections = 0;
  std::size_t queued_bytes = 0;  // waiting to be sent, over every connection
  PasswordJobLoad sign_ins;
  PasswordJobLoad registrations;
};

// The metrics in Prometheus' text format (version 0.0.4), every name led by velto_relay_.
std::string metrics_text(const Metrics& metrics, const Gauges& gauges);

}  // namespace velto::relay
