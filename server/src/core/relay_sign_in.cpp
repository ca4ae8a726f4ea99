// The relay signing connections in, and the other requests that prove a password. Password checks
// and hashes run as jobs away from the relay's thread, one per connection at a time, each waiting
// its address's turn when no job is free: what the connection sends meanwhile waits, and is served
// after the job as whoever it signed in. A session token signs a further connection in at once.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/relay.hpp"
#include "handlers/account_handler.hpp"
#include "handlers/session_token.hpp"
#include "wire/error_texts.hpp"
#include "wire/relay_messages.hpp"

namespace velto::relay {

void Relay::begin_login(ConnectionId id, const Hub::Entry& entry, const Login& request) {
  begin_sign_in(id, entry, request.username, request.password, /*derived_key=*/false);
}

void Relay::begin_login(ConnectionId id, const Hub::Entry& entry, const LoginV2& request) {
  begin_sign_in(id, entry, request.username, request.auth_key, /*derived_key=*/true);
}

void Relay::begin_sign_in(ConnectionId id, const Hub::Entry& entry, const std::string& username,
                          std::string secret, bool derived_key) {
  queue_password_check(
      id, entry.address, "sign-in",
      [this, id, address = entry.address, username, secret = std::move(secret), derived_key]() mutable {
        start_sign_in(id, address, username, std::move(secret), derived_key);
      });
}

// The account is read as the job starts, not as it was when the sign-in was queued.
void Relay::start_sign_in(ConnectionId id, const std::string& address, const std::string& username,
                          std::string secret, bool derived_key) {
  auto user = services_.store.user_by_name(username);
  // An account signs in only the way its version says. Asked the other way it is checked like an
  // unknown name, so it reads and takes as long as a wrong password: a version-2 hash is of the
  // derived key's text, which must never pass as a password.
  if (user && user->kdf.has_value() != derived_key) user.reset();
  std::string hash = user ? user->password_hash : unknown_user_hash_;
  auto matches = std::make_shared<std::optional<bool>>();
  start_password_job(
      {id, &sign_ins_, address},
      [matches, hash = std::move(hash), secret = std::move(secret)] {
        *matches = PasswordHasher::verify(hash, secret);
      },
      [this, id, address, user = std::move(user), matches] { finish_login(id, address, user, *matches); });
}

void Relay::finish_login(ConnectionId id, const std::string& address, const std::optional<UserRecord>& user,
                         std::optional<bool> matches) {
  const bool accepted = user && matches.value_or(false);
  if (accepted || !matches) login_throttle_.give_back(address, services_.clock.steady());
  if (!matches) return refuse(id, error_text::internal_error);
  if (hub_.find(id) == nullptr) return;
  if (!accepted) {
    services_.log.connection_event(id, "sign-in refused");
    return queue(id, login_refused());
  }
  const SessionToken token = new_session_token();
  queue(id, login_accepted(services_.store, *user, token, services_.clock.unix_seconds(),
                           limits_.session_lifetime));
  services_.log.connection_event(id, "signed in as " + user->username);
  sign_in(id, {user->id, user->username}, token.hash);
}

// Decided here and now, not on the hashing threads: the requests that follow on this connection
// are served as the resumed user.
void Relay::resume_session(ConnectionId id, const ResumeSession& request) {
  const auto user = session_user(services_.store, request.session_token, services_.clock.unix_seconds(),
                                 limits_.session_lifetime);
  if (!user) {
    services_.log.connection_event(id, "session resume refused: unknown or expired token");
    return refuse(id, error_text::session_expired);
  }
  services_.log.connection_event(id, "resumed session as " + user->username);
  queue(id, {reply(relay_message::session_resumed(*user))});
  sign_in(id, *user, hash_session_token(request.session_token));
}

// The caller's own connection is left to the client, which signs out on it; every other one that
// holds the session is closed and stops hearing anything at once.
void Relay::end_session(ConnectionId id, const Hub::Entry& entry, const EndSession& request) {
  if (!entry.user) return refuse(id, error_text::not_signed_in);
  const UserRef user = *entry.user;
  const HandlerContext context{
      services_.store, presence(), {user.id, user.username, id}, limits_, services_.clock.unix_seconds()};
  queue(id, handle(context, request));
  for (const ConnectionId other : hub_.signed_in_with(hash_session_token(request.session_token), user.id)) {
    if (other == id) continue;
    services_.log.connection_event(other, "closed: its session was ended elsewhere");
    hub_.find(other)->connection->close(CloseCode::policy_violation);
    close(other);
  }
}

void Relay::sign_in(ConnectionId id, const UserRef& user, const SessionHash& session) {
  const Hub::SignIn change = hub_.sign_in(id, user, session);
  if (change.went_offline) presence_changed(id, *change.went_offline, /*online=*/false);
  if (change.came_online) presence_changed(id, user, /*online=*/true);
}

void Relay::begin_registration(ConnectionId id, const Hub::Entry& entry, const Register& request) {
  if (const auto refused = registration_refusal(services_.store, request)) return refuse(id, *refused);
  register_account(id, entry.address, new_account(request), request.password);
}

void Relay::begin_registration(ConnectionId id, const Hub::Entry& entry, const RegisterV2& request) {
  if (const auto refused = registration_refusal(services_.store, request)) return refuse(id, *refused);
  register_account(id, entry.address, new_account(request), request.auth_key);
}

// A registration waits its address's turn for a job, and what its connection sends meanwhile waits
// behind it. The rate limits count it once it is taken into the queue, whether it then runs or its
// connection closes first, so that queueing and leaving never buys more accounts.
void Relay::register_account(ConnectionId id, const std::string& address, NewUser account,
                             std::string secret) {
  const bool queued = registrations_.push(
      {id, address, [this, id, address, account = std::move(account), secret = std::move(secret)]() mutable {
         start_registration(id, address, std::move(account), std::move(secret));
       }});
  if (!queued) return refuse(id, error_text::busy);
  if (const auto refused = registration_rate_refusal(address)) {
    registrations_.drop_connection(id);
    services_.log.connection_event(id, "registration refused: " + std::string(*refused));
    return refuse(id, *refused);
  }
  waiting_.try_emplace(id, Waiting{answering_, {}});
  start_queued_password_jobs();
}

void Relay::start_registration(ConnectionId id, const std::string& address, NewUser account,
                               std::string secret) {
  auto hash = std::make_shared<std::optional<std::string>>();
  start_password_job(
      {id, &registrations_, address},
      [hash, hasher = hasher_, secret = std::move(secret)] { *hash = hasher.hash(secret); },
      [this, id, account = std::move(account), hash] { finish_registration(id, account, std::move(*hash)); });
}

void Relay::finish_registration(ConnectionId id, NewUser account, std::optional<std::string> hash) {
  if (!hash) return refuse(id, error_text::internal_error);
  account.password_hash = std::move(*hash);
  AccountOutcome outcome = complete_registration(services_.store, account);
  services_.log.connection_event(
      id, (outcome.done ? "registered " : "registration refused: ") + account.username);
  queue(id, std::move(outcome.out));
}

// The password proves the account one last time; from then on it signs in with the derived key.
void Relay::begin_upgrade(ConnectionId id, const Hub::Entry& entry, const UpgradeAccount& request) {
  if (!entry.user) return refuse(id, error_text::not_signed_in);
  const auto account = services_.store.user_by_name(entry.user->username);
  if (!account) return refuse(id, error_text::internal_error);
  if (const auto refused = upgrade_refusal(request, *account)) return refuse(id, *refused);
  UpgradeAccount upgrade = request;
  upgrade.password.clear();  // only its check is needed from here on
  // Should another connection upgrade the account first, the store refuses this one as done.
  queue_password_check(
      id, entry.address, "account upgrade",
      [this, id, address = entry.address, account = *account, password = request.password,
       upgrade = std::move(upgrade)] {
        auto check = std::make_shared<UpgradeCheck>();
        start_password_job(
            {id, &sign_ins_, address},
            [check, hasher = hasher_, hash = account.password_hash, password, auth_key = upgrade.auth_key] {
              const bool matches = PasswordHasher::verify(hash, password);
              check->auth_key_hash = matches ? hasher.hash(auth_key) : std::string();
              check->password_matches = matches;
            },
            [this, id, address, user = UserRef{account.id, account.username}, upgrade, check] {
              finish_upgrade(id, address, user, upgrade, std::move(*check));
            });
      });
}

void Relay::finish_upgrade(ConnectionId id, const std::string& address, const UserRef& user,
                           const UpgradeAccount& request, UpgradeCheck check) {
  if (check.password_matches.value_or(true)) login_throttle_.give_back(address, services_.clock.steady());
  if (!check.password_matches) return refuse(id, error_text::internal_error);
  if (!*check.password_matches) {
    services_.log.connection_event(id, "account upgrade refused: wrong password");
    return queue(id, login_refused());
  }
  AccountOutcome outcome =
      complete_upgrade(services_.store, user.id, request, std::move(check.auth_key_hash));
  services_.log.connection_event(
      id, (outcome.done ? "upgraded the account of " : "account upgrade refused: already done for ") +
              user.username);
  queue(id, std::move(outcome.out));
}

// Counted as the registration is queued, whatever then becomes of the account.
std::optional<std::string_view> Relay::registration_rate_refusal(const std::string& address) {
  const auto now = services_.clock.steady();
  if (!registration_throttle_.try_reserve(address, now))
    return error_text::too_many_registrations_from_address;
  if (!registrations_total_.try_take(now)) {
    registration_throttle_.give_back(address, now);
    return error_text::too_many_registrations;
  }
  return std::nullopt;
}

void Relay::queue_password_check(ConnectionId id, const std::string& address, std::string_view what,
                                 std::function<void()> start) {
  if (!sign_ins_.push({id, address, std::move(start)})) return refuse(id, error_text::busy);
  if (!login_throttle_.try_reserve(address, services_.clock.steady())) {
    sign_ins_.drop_connection(id);
    services_.log.connection_event(id, std::string(what) + " refused: too many failures from this address");
    return refuse(id, error_text::too_many_failed_logins);
  }
  waiting_.try_emplace(id, Waiting{answering_, {}});
  start_queued_password_jobs();
}

// Sign-ins go first, so that none waits behind a registration; registrations never take the jobs
// kept for sign-ins.
void Relay::start_queued_password_jobs() {
  while (password_jobs_ < limits_.max_password_jobs) {
    if (auto next = sign_ins_.next_eligible()) {
      start_queued(sign_ins_, *next);
      continue;
    }
    if (registrations_.running() + limits_.password_jobs_for_sign_ins >= limits_.max_password_jobs) return;
    auto next = registrations_.next_eligible();
    if (!next) return;
    start_queued(registrations_, *next);
  }
}

// A job that fails to start is answered with an error, and what waited behind it is served.
void Relay::start_queued(PasswordJobQueue& queue, const PasswordJobQueue::Job& job) {
  answer_for_job(job.id);
  bool started = false;
  guarded(job.id, [&] {
    job.start();
    started = true;
  });
  if (started) return;
  queue.finished(job.address);
  serve_waiting(job.id, [] {});
}

void Relay::start_password_job(JobOwner owner, std::function<void()> work, std::function<void()> done) {
  ++password_jobs_;
  waiting_.try_emplace(owner.id, Waiting{answering_, {}});
  services_.offload.run(
      [work = std::move(work)] {
        try {
          work();
        } catch (const std::exception&) {
          // The result stays empty and the continuation reports an internal error.
        }
      },
      [this, owner = std::move(owner), done = std::move(done)] { finish_password_job(owner, done); });
}

// The freed job goes to the next queued request first.
void Relay::finish_password_job(const JobOwner& owner, const std::function<void()>& done) {
  --password_jobs_;
  owner.queue->finished(owner.address);
  start_queued_password_jobs();
  serve_waiting(owner.id, done);
}

void Relay::serve_waiting(ConnectionId id, const std::function<void()>& first) {
  answer_for_job(id);
  std::deque<DecodeResult> waited;
  if (const auto waiting = waiting_.find(id); waiting != waiting_.end()) {
    waited = std::move(waiting->second.frames);
    waiting_.erase(waiting);
  }
  guarded(id, first);
  // Each is served as if it came now: behind a job one of them starts, the rest wait again. A
  // cluster node takes them one step each, so no step holds the order of two conversations.
  for (DecodeResult& frame : waited) {
    if (services_.next_step) {
      services_.next_step([this, id, frame = std::move(frame)] { receive(id, frame); });
    } else {
      receive(id, frame);
    }
  }
}

void Relay::answer_for_job(ConnectionId id) {
  const auto waiting = waiting_.find(id);
  answering_ = waiting != waiting_.end() ? waiting->second.request : unknown_request_type;
}

}  // namespace velto::relay
