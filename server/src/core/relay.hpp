#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/cluster_link.hpp"
#include "core/connection.hpp"
#include "core/event_log.hpp"
#include "core/hub.hpp"
#include "core/login_throttle.hpp"
#include "core/offload.hpp"
#include "core/password_hasher.hpp"
#include "core/password_job_queue.hpp"
#include "core/token_bucket.hpp"
#include "domain/limits.hpp"
#include "ops/metrics.hpp"
#include "store/store.hpp"
#include "wire/request_decoder.hpp"
#include "wire/request_type.hpp"

namespace velto::relay {

// The relay's core: takes decoded requests from connections, runs their handlers, and sends what
// they produce. Single-threaded: every call comes from the same thread (or strand). Whatever a
// request stores is committed before anything it produced is sent: the replies and events of all
// requests since the last flush wait for flush(), which commits them as one batch. As a node of a
// cluster it sends through the cluster, which also decides who is online.
class Relay {
 public:
  struct Services {
    Store& store;
    Offload& offload;
    const Clock& clock;
    EventLog& log;
    ClusterLink* cluster = nullptr;  // none: the relay runs alone
    // Runs work as a step of its own after the current one, as a cluster node commits and sends
    // each step alone; none: the work runs at once, inside the current step.
    std::function<void(std::function<void()>)> next_step = nullptr;
    Metrics* metrics = nullptr;  // none: nothing counted
  };
  struct PasswordJobs {
    PasswordJobLoad sign_ins;
    PasswordJobLoad registrations;
  };

  Relay(Services services, Limits limits, PasswordHasher hasher);

  void open(ConnectionId id, std::shared_ptr<Connection> connection, std::string address);
  void receive(ConnectionId id, const DecodeResult& frame);
  void close(ConnectionId id);
  void flush();
  // Sends what is pending, then closes every connection with 1001, and any that opens later.
  void shutdown();
  // Tells the user's friends that they came online or went offline; sent at the next flush.
  void announce(const UserRef& user, bool online);

  [[nodiscard]] const Hub& hub() const { return hub_; }
  [[nodiscard]] PasswordJobs password_jobs() const { return {sign_ins_.load(), registrations_.load()}; }

 private:
  // Signing in, registering and upgrading accounts (relay_sign_in.cpp).
  void begin_login(ConnectionId id, const Hub::Entry& entry, const Login& request);
  void begin_login(ConnectionId id, const Hub::Entry& entry, const LoginV2& request);
  void begin_sign_in(ConnectionId id, const Hub::Entry& entry, const std::string& username,
                     std::string secret, bool derived_key);
  void start_sign_in(ConnectionId id, const std::string& address, const std::string& username,
                     std::string secret, bool derived_key);
  void finish_login(ConnectionId id, const std::string& address, const std::optional<UserRecord>& user,
                    std::optional<bool> matches);
  void resume_session(ConnectionId id, const ResumeSession& request);
  void sign_in(ConnectionId id, const UserRef& user, const SessionHash& session);
  void end_session(ConnectionId id, const Hub::Entry& entry, const EndSession& request);
  void begin_registration(ConnectionId id, const Hub::Entry& entry, const Register& request);
  void begin_registration(ConnectionId id, const Hub::Entry& entry, const RegisterV2& request);
  void register_account(ConnectionId id, const std::string& address, NewUser account, std::string secret);
  void start_registration(ConnectionId id, const std::string& address, NewUser account, std::string secret);
  [[nodiscard]] std::optional<std::string_view> registration_rate_refusal(const std::string& address);
  void finish_registration(ConnectionId id, NewUser account, std::optional<std::string> hash);
  void begin_upgrade(ConnectionId id, const Hub::Entry& entry, const UpgradeAccount& request);
  struct UpgradeCheck {
    std::optional<bool> password_matches;  // none: the job failed
    std::string auth_key_hash;
  };
  void finish_upgrade(ConnectionId id, const std::string& address, const UserRef& user,
                      const UpgradeAccount& request, UpgradeCheck check);
  // Password jobs. Every job comes from a queue, which counts it against its address until it ends.
  struct JobOwner {
    ConnectionId id{};
    PasswordJobQueue* queue = nullptr;
    std::string address;
  };
  // Queues a check of an existing account's secret, counted as a failed sign-in of the address
  // from now until it succeeds.
  void queue_password_check(ConnectionId id, const std::string& address, std::string_view what,
                            std::function<void()> start);
  void start_queued_password_jobs();
  void start_queued(PasswordJobQueue& queue, const PasswordJobQueue::Job& job);
  void start_password_job(JobOwner owner, std::function<void()> work, std::function<void()> done);
  void finish_password_job(const JobOwner& owner, const std::function<void()>& done);
  // Runs `first`, then serves in order the frames that waited behind the connection's job until
  // one of them queues another; the rest wait on.
  void serve_waiting(ConnectionId id, const std::function<void()>& first);
  // What the connection's job answers is counted under the request that queued it.
  void answer_for_job(ConnectionId id);

  // Dispatch and fan-out (relay.cpp).
  void serve(ConnectionId id, const DecodeResult& frame);
  // Holds a frame that arrived behind a password job; false when the connection has none running.
  bool wait_behind_password_job(ConnectionId id, const DecodeResult& frame);
  // The user's first connection here signed in, or their last one left.
  void presence_changed(ConnectionId id, const UserRef& user, bool online);
  [[nodiscard]] const PresenceView& presence() const;
  // Runs `step` inside the current batch; a failure becomes an "ERROR" for the connection.
  void guarded(ConnectionId id, const std::function<void()>& step);
  void refuse(ConnectionId id, std::string_view text);
  void queue(ConnectionId from, Outbox out);

  Services services_;
  Limits limits_;
  PasswordHasher hasher_;
  std::string unknown_user_hash_;  // checked for unknown names, so they take as long as known ones
  RelaySecret relay_secret_;       // keys the params shown for names without an account
  Hub hub_;
  LoginThrottle login_throttle_;
  LoginThrottle registration_throttle_;  // the same buckets per address, counting new accounts
  TokenBucket registrations_total_;
  std::size_t password_jobs_ = 0;
  PasswordJobQueue sign_ins_;
  PasswordJobQueue registrations_;
  // Connections with a password job running or queued: the request that queued it, and the frames
  // they sent since, served in order once the job is done.
  struct Waiting {
    RequestType request = unknown_request_type;
    std::deque<DecodeResult> frames;
  };
  std::unordered_map<ConnectionId, Waiting> waiting_;
  // The request whose replies are being queued, under which refusals are counted.
  RequestType answering_ = unknown_request_type;
  bool in_batch_ = false;
  bool shut_down_ = false;
  std::vector<std::pair<ConnectionId, Envelope>> pending_;
};

}  // namespace velto::relay
