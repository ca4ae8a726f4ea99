#include "net/connection_gate.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "relay_fixture.hpp"

namespace velto::relay {
namespace {

TEST(ConnectionGate, CapsEachAddressAndTheTotalAndFreesWhatClosedConnectionsHeld) {
  testing::RecordingLog log;
  Metrics metrics;
  ConnectionGate gate(/*max_total=*/4, /*max_per_address=*/2, log, metrics);
  std::vector<ConnectionGate::Slot> held;
  held.push_back(*gate.admit("192.0.2.1"));
  held.push_back(*gate.admit("192.0.2.1"));
  EXPECT_FALSE(gate.admit("192.0.2.1"));
  EXPECT_TRUE(gate.admit("192.0.2.2"));  // released again at once
  held.pop_back();
  EXPECT_TRUE(gate.admit("192.0.2.1"));
  EXPECT_EQ(gate.open(), 1U);
  EXPECT_EQ(metrics.connections_refused(Metrics::Cap::per_address), 1U);
  EXPECT_EQ(metrics.connections_refused(Metrics::Cap::total), 0U);
}

// A trusted proxy's connections are many clients behind one address: none counts against that
// address, yet each counts in the total, and the client it names is capped by its own address.
TEST(ConnectionGate, CountsAConnectionWhoseClientIsNotKnownYetInTheTotalOnly) {
  testing::RecordingLog log;
  Metrics metrics;
  ConnectionGate gate(/*max_total=*/3, /*max_per_address=*/1, log, metrics);
  std::vector<ConnectionGate::Slot> held;
  held.push_back(*gate.admit("192.0.2.1"));
  held.push_back(*gate.admit_in_total());
  held.push_back(*gate.admit_in_total());
  EXPECT_FALSE(gate.admit_in_total());
  EXPECT_FALSE(gate.admit("192.0.2.9"));
  held.pop_back();
  EXPECT_FALSE(gate.admit("192.0.2.1"));
  EXPECT_TRUE(gate.admit("192.0.2.9"));
  held.clear();
  EXPECT_EQ(gate.open(), 0U);
  EXPECT_EQ(metrics.connections_refused(Metrics::Cap::total), 2U);
  EXPECT_EQ(metrics.connections_refused(Metrics::Cap::per_address), 1U);
}

}  // namespace
}  // namespace velto::relay
