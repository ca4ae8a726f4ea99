/*
 * Renders the counters and the scrape-time gauges as one Prometheus text page. A Page accumulates
 * the text: each family writes its HELP and TYPE lines, then its samples follow, each with
 * optional labels. metrics_text calls it in a fixed order and takes the string at the end, and the
 * store's per-bucket timings are turned into a cumulative histogram on the way.
 */
#include "ops/metrics_text.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <string_view>

namespace velto::relay {
namespace {

// Shortest text that reads back as the same double; if it does not fit in 32 characters the sample
// shows NaN.
std::string number(double value) {
  std::array<char, 32> text{};
  const auto [end, error] =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  return error == std::errc{} ? std::string(text.data(), end) : "NaN";
}

class Page {
 public:
  // HELP and TYPE must precede a family's samples; help is appended as given, so it must not
  // contain a line break.
  void family(std::string_view name, std::string_view type, std::string_view help) {
    text_.append("# HELP velto_relay_").append(name).append(" ").append(help).append("\n");
    text_.append("# TYPE velto_relay_").append(name).append(" ").append(type).append("\n");
  }
  // `labels` as they go between the braces, or empty.
  void sample(std::string_view name, std::string_view labels, std::string_view value) {
    text_.append("velto_relay_").append(name);
    // An empty label set writes the bare name, as in velto_relay_connections 3.
    if (!labels.empty()) text_.append("{").append(labels).append("}");
    text_.append(" ").append(value).append("\n");
  }
  void sample(std::string_view name, std::string_view labels, std::uint64_t value) {
    sample(name, labels, std::to_string(value));
  }
  void gauge(std::string_view name, std::string_view help, std::uint64_t value) {
    family(name, "gauge", help);
    sample(name, "", value);
  }
  // `count` is a Metrics getter such as &Metrics::requests, called once for each request type, so
  // every type gets a sample, zeros included.
  void by_request_type(std::string_view name, std::string_view help,
                       std::uint64_t (Metrics::*count)(RequestType) const, const Metrics& metrics) {
    family(name, "counter", help);
    for (RequestType type = 0; type < request_type_count; ++type) {
      sample(name, "type=\"" + std::string(request_type_name(type)) + "\"", (metrics.*count)(type));
    }
  }
  // Moves the text out, leaving the Page empty; call it once, at the end.
  [[nodiscard]] std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// Metrics keeps per-bucket counts, but Prometheus wants each bucket to include all below it:
// counts 2, 0, 3 print as 2, 2, 5, and the +Inf bucket ends at the total, which is reused for
// _count.
void store_histogram(Page& page, const Metrics::StoreTimings& timings) {
  page.family("store_seconds", "histogram", "Time each statement the store ran took.");
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < timings.in_bucket.size(); ++i) {
    cumulative += timings.in_bucket.at(i);
    // Eight counts against seven bounds: the last index has no bound and becomes +Inf.
    const std::string bound =
        i < Metrics::store_buckets.size() ? number(Metrics::store_buckets.at(i)) : "+Inf";
    page.sample("store_seconds_bucket", "le=\"" + bound + "\"", cumulative);
  }
  // The sum goes out in seconds, to match the bucket bounds.
  page.sample("store_seconds_sum", "", number(std::chrono::duration<double>(timings.sum).count()));
  page.sample("store_seconds_count", "", cumulative);
}

void password_jobs(Page& page, const Gauges& gauges) {
  page.family("password_jobs", "gauge",
              "Password hashes and checks, running or waiting for a job, by queue.");
  // Four fixed samples, one for each queue and state pair.
  page.sample("password_jobs", R"(queue="sign_in",state="running")", gauges.sign_ins.running);
  page.sample("password_jobs", R"(queue="sign_in",state="waiting")", gauges.sign_ins.waiting);
  page.sample("password_jobs", R"(queue="registration",state="running")", gauges.registrations.running);
  page.sample("password_jobs", R"(queue="registration",state="waiting")", gauges.registrations.waiting);
}

}  // namespace

std::string metrics_text(const Metrics& metrics, const Gauges& gauges) {
  Page page;
  page.gauge("connections", "Open client connections, from acceptance to close.", gauges.connections);
  page.gauge("signed_in_users", "Users with at least one connection signed in here.", gauges.signed_in_users);
  page.gauge("signed_in_connections", "Connections signed in.", gauges.signed_in_connections);
  page.by_request_type("requests_total",
                       "Requests received, by type; frames that are no request are unknown.",
                       &Metrics::requests, metrics);
  page.by_request_type("request_errors_total", "Requests refused with an ERROR reply, by type.",
                       &Metrics::refusals, metrics);
  page.family("deliveries_total", "counter",
              "Frames fanned out to connections other than the requester's reply.");
  page.sample("deliveries_total", "", metrics.deliveries());
  page.gauge("queued_bytes", "Bytes waiting to be sent, over every connection.", gauges.queued_bytes);
  password_jobs(page, gauges);
  store_histogram(page, metrics.store_timings());
  page.family("connections_refused_total", "counter", "New connections closed at once, by the cap they met.");
  page.sample("connections_refused_total", R"(cap="total")",
              metrics.connections_refused(Metrics::Cap::total));
  page.sample("connections_refused_total", R"(cap="per_address")",
              metrics.connections_refused(Metrics::Cap::per_address));
  page.family("start_time_seconds", "gauge", "When the relay started, in seconds since the Unix epoch.");
  // Fractional seconds since the epoch, from the system clock reading taken when Metrics was
  // constructed.
  page.sample("start_time_seconds", "",
              number(std::chrono::duration<double>(metrics.start_time().time_since_epoch()).count()));
  return page.take();
}

}  // namespace velto::relay
