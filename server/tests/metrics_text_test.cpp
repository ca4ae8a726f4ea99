/*
 * Checks the text that metrics_text renders from a Metrics counter set and a Gauges snapshot. The
 * first test parses every line and confirms that each sample's family was declared with HELP and
 * TYPE earlier in the text. The second records known counts and timings, then looks for the exact
 * sample lines they must produce, including cumulative histogram buckets for store statement time.
 */
#include "ops/metrics_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>

namespace velto::relay {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Every sample belongs to a family declared before it with its HELP and TYPE, as scrapers require.
TEST(MetricsText, DeclaresEveryFamilyBeforeItsSamples) {
  const std::string text = metrics_text(Metrics(), Gauges());
  std::istringstream lines(text);
  std::set<std::string> helped;
  std::set<std::string> typed;
  std::string line;
  std::size_t samples = 0;
  while (std::getline(lines, line)) {
    if (line.starts_with("# HELP ")) {
      // Takes the metric name between the seven-character prefix and the next space.
      helped.insert(line.substr(7, line.find(' ', 7) - 7));
      continue;
    }
    if (line.starts_with("# TYPE ")) {
      typed.insert(line.substr(7, line.find(' ', 7) - 7));
      continue;
    }
    // A sample's name ends at its label braces or at the space before its value.
    std::string name = line.substr(0, line.find_first_of("{ "));
    ASSERT_TRUE(name.starts_with("velto_relay_")) << line;
    // Histogram samples are named with _bucket, _sum or _count; the suffix is stripped unless a
    // family was typed under the full name, so velto_relay_store_seconds_bucket is checked as
    // velto_relay_store_seconds.
    for (const std::string suffix : {"_bucket", "_sum", "_count"}) {
      if (name.ends_with(suffix) && !typed.contains(name)) name.resize(name.size() - suffix.size());
    }
    // The sets hold only declarations already read, so a family declared after its samples fails
    // here.
    EXPECT_TRUE(helped.contains(name) && typed.contains(name)) << line;
    ++samples;
  }
  EXPECT_GT(samples, 0U);
  EXPECT_TRUE(text.ends_with("\n"));
}

TEST(MetricsText, ShowsCountsByTypeGaugesAndCumulativeStoreBuckets) {
  Metrics metrics;
  metrics.requested(0);  // LOGIN
  metrics.requested(0);
  metrics.refused(0);
  // A request type the relay does not recognise is counted under the label unknown.
  metrics.requested(unknown_request_type);
  metrics.delivered();
  metrics.connection_refused(Metrics::Cap::per_address);
  // Three store timings: 50 µs, 3 ms and 10 s. Buckets are cumulative, so 0.0001 and 0.001 hold 1,
  // 0.005 and 2.5 hold 2, and only +Inf holds all 3. The sum is 0.00005 + 0.003 + 10 = 10.00305.
  metrics.store_statement(microseconds(50));
  metrics.store_statement(milliseconds(3));
  metrics.store_statement(seconds(10));
  const Gauges gauges{.connections = 7,
                      .signed_in_users = 2,
                      .signed_in_connections = 3,
                      .queued_bytes = 4096,
                      .sign_ins = {4, 1},
                      .registrations = {2, 0}};
  const std::string text = metrics_text(metrics, gauges);
  // Labels never recorded, such as SEND_MSG or the total cap, must still appear with a count of 0.
  for (const std::string line : {
           "velto_relay_connections 7\n",
           "velto_relay_signed_in_users 2\n",
           "velto_relay_signed_in_connections 3\n",
           "velto_relay_queued_bytes 4096\n",
           "velto_relay_requests_total{type=\"LOGIN\"} 2\n",
           "velto_relay_requests_total{type=\"unknown\"} 1\n",
           "velto_relay_requests_total{type=\"SEND_MSG\"} 0\n",
           "velto_relay_request_errors_total{type=\"LOGIN\"} 1\n",
           "velto_relay_deliveries_total 1\n",
           "velto_relay_connections_refused_total{cap=\"per_address\"} 1\n",
           "velto_relay_connections_refused_total{cap=\"total\"} 0\n",
           "velto_relay_password_jobs{queue=\"sign_in\",state=\"running\"} 4\n",
           "velto_relay_password_jobs{queue=\"sign_in\",state=\"waiting\"} 1\n",
           "velto_relay_password_jobs{queue=\"registration\",state=\"running\"} 2\n",
           "velto_relay_store_seconds_bucket{le=\"0.0001\"} 1\n",
           "velto_relay_store_seconds_bucket{le=\"0.001\"} 1\n",
           "velto_relay_store_seconds_bucket{le=\"0.005\"} 2\n",
           "velto_relay_store_seconds_bucket{le=\"2.5\"} 2\n",
           "velto_relay_store_seconds_bucket{le=\"+Inf\"} 3\n",
           "velto_relay_store_seconds_sum 10.00305\n",
           "velto_relay_store_seconds_count 3\n",
       }) {
    // Each expected line includes its newline, so a value that merely starts with the expected
    // digits does not match.
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace velto::relay
