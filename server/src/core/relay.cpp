#include "core/relay.hpp"

#include <sodium.h>

#include <array>
#include <set>

#include "core/overloaded.hpp"
#include "handlers/account_handler.hpp"
#include "handlers/direct_message_handler.hpp"
#include "handlers/friends_handler.hpp"
#include "handlers/guild_admin_handler.hpp"
#include "handlers/guild_handler.hpp"
#include "wire/error_texts.hpp"
#include "wire/relay_messages.hpp"

namespace velto::relay {
namespace {

std::string random_password() {
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, (2 * 32) + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return hex.data();
}

}  // namespace

Relay::Relay(Services services, Limits limits, PasswordHasher hasher)
    : services_(services),
      limits_(limits),
      hasher_(hasher),
      unknown_user_hash_(hasher_.hash(random_password())),
      login_throttle_(limits_.failed_logins_per_address, limits_.failed_login_refill) {}

void Relay::open(ConnectionId id, std::shared_ptr<Connection> connection, std::string address) {
  if (shut_down_) return connection->close(CloseCode::going_away);
  hub_.add(id, std::move(connection), std::move(address));
}

void Relay::receive(ConnectionId id, const DecodeResult& frame) {
  const Hub::Entry* entry = hub_.find(id);
  if (entry == nullptr) return;
  if (const auto* error = std::get_if<DecodeError>(&frame)) {
    refuse(id, error->kind == DecodeError::Kind::bad_field ? error_text::invalid_request
                                                           : error_text::unknown_request);
    return;
  }
  guarded(id, [&] {
    std::visit(Overloaded{
                   [&](const Login& request) { begin_login(id, *entry, request); },
                   [&](const ResumeSession& request) { resume_session(id, request); },
                   [&](const Register& request) { begin_registration(id, request); },
                   [&](const auto& request) {
                     if (!entry->user) return refuse(id, error_text::not_signed_in);
                     const Caller caller{entry->user->id, entry->user->username, id};
                     const HandlerContext context{services_.store, hub_, caller, limits_,
                                                  services_.clock.unix_seconds()};
                     queue(id, handle(context, request));
                   },
               },
               std::get<Request>(frame));
  });
}

void Relay::close(ConnectionId id) {
  const auto offline = hub_.remove(id);
  if (offline) guarded(id, [&] { announce(id, offline, /*online=*/false); });
}

void Relay::flush() {
  if (in_batch_) {
    in_batch_ = false;
    try {
      services_.store.commit_batch();
    } catch (const std::exception& failure) {
      services_.log.server_event(std::string("store commit failed: ") + failure.what());
      try {
        services_.store.rollback_batch();
      } catch (const std::exception&) {
        // A failed commit may have ended the transaction already.
      }
      // Nothing of the batch was kept, so nothing it produced may be sent.
      std::set<ConnectionId> callers;
      for (const auto& [from, envelope] : pending_) callers.insert(from);
      pending_.clear();
      for (const ConnectionId caller : callers) {
        hub_.deliver(caller, reply(relay_message::error(error_text::internal_error)));
      }
      return;
    }
  }
  for (auto& [from, envelope] : std::exchange(pending_, {})) hub_.deliver(from, std::move(envelope));
}

void Relay::shutdown() {
  flush();
  shut_down_ = true;
  hub_.close_all(CloseCode::going_away);
}

void Relay::begin_login(ConnectionId id, const Hub::Entry& entry, const Login& request) {
  if (!login_throttle_.allows(entry.address, services_.clock.steady())) {
    services_.log.connection_event(id, "sign-in refused: too many failures from this address");
    return refuse(id, error_text::too_many_failed_logins);
  }
  if (const auto refused = password_job_refusal(id)) return refuse(id, *refused);
  auto user = services_.store.user_by_name(request.username);
  std::string hash = user ? user->password_hash : unknown_user_hash_;
  auto matches = std::make_shared<std::optional<bool>>();
  start_password_job(
      id,
      [matches, hash = std::move(hash), password = request.password] {
        *matches = PasswordHasher::verify(hash, password);
      },
      [this, id, address = entry.address, user = std::move(user), matches] {
        finish_login(id, address, user, *matches);
      });
}

void Relay::finish_login(ConnectionId id, const std::string& address, const std::optional<UserRecord>& user,
                         std::optional<bool> matches) {
  if (!matches) return refuse(id, error_text::internal_error);
  const bool accepted = user && *matches;
  if (!accepted) login_throttle_.record_failure(address, services_.clock.steady());
  if (hub_.find(id) == nullptr) return;
  if (!accepted) {
    services_.log.connection_event(id, "sign-in refused");
    return queue(id, login_refused());
  }
  queue(id, login_accepted(services_.store, *user, services_.clock.unix_seconds(), limits_.session_lifetime));
  services_.log.connection_event(id, "signed in as " + user->username);
  sign_in(id, {user->id, user->username});
}

// Decided here and now, not on the hashing threads: the requests that follow on this connection
// are served as the resumed user.
void Relay::resume_session(ConnectionId id, const ResumeSession& request) {
  if (signing_in_.contains(id)) return refuse(id, error_text::sign_in_in_progress);
  const auto user = session_user(services_.store, request.session_token, services_.clock.unix_seconds(),
                                 limits_.session_lifetime);
  if (!user) {
    services_.log.connection_event(id, "session resume refused: unknown or expired token");
    return refuse(id, error_text::session_expired);
  }
  services_.log.connection_event(id, "resumed session as " + user->username);
  sign_in(id, *user);
}

void Relay::sign_in(ConnectionId id, const UserRef& user) {
  const Hub::SignIn change = hub_.sign_in(id, user);
  announce(id, change.went_offline, /*online=*/false);
  if (change.came_online) announce(id, user, /*online=*/true);
}

void Relay::begin_registration(ConnectionId id, const Register& request) {
  if (const auto refused = registration_refusal(services_.store, request)) return refuse(id, *refused);
  if (const auto refused = password_job_refusal(id)) return refuse(id, *refused);
  auto hash = std::make_shared<std::optional<std::string>>();
  Register account = request;
  account.password.clear();  // only the hash is needed from here on
  start_password_job(
      id, [hash, hasher = hasher_, password = request.password] { *hash = hasher.hash(password); },
      [this, id, account = std::move(account), hash] { finish_registration(id, account, std::move(*hash)); });
}

void Relay::finish_registration(ConnectionId id, const Register& request, std::optional<std::string> hash) {
  if (!hash) return refuse(id, error_text::internal_error);
  RegistrationOutcome outcome = complete_registration(services_.store, request, std::move(*hash));
  services_.log.connection_event(
      id, (outcome.created ? "registered " : "registration refused: ") + request.username);
  queue(id, std::move(outcome.out));
}

std::optional<std::string_view> Relay::password_job_refusal(ConnectionId id) const {
  if (signing_in_.contains(id)) return error_text::sign_in_in_progress;
  if (password_jobs_ >= limits_.max_password_jobs) return error_text::busy;
  return std::nullopt;
}

void Relay::start_password_job(ConnectionId id, std::function<void()> work, std::function<void()> done) {
  ++password_jobs_;
  signing_in_.insert(id);
  services_.offload.run(
      [work = std::move(work)] {
        try {
          work();
        } catch (const std::exception&) {
          // The result stays empty and the continuation reports an internal error.
        }
      },
      [this, id, done = std::move(done)] {
        --password_jobs_;
        signing_in_.erase(id);
        guarded(id, done);
      });
}

void Relay::announce(ConnectionId id, const std::optional<UserRef>& user, bool online) {
  if (user) queue(id, announce_presence(services_.store, *user, online));
}

void Relay::guarded(ConnectionId id, const std::function<void()>& step) {
  try {
    if (!in_batch_) {
      services_.store.begin_batch();
      in_batch_ = true;
    }
    step();
  } catch (const std::exception& failure) {
    services_.log.connection_event(id, std::string("request failed: ") + failure.what());
    refuse(id, error_text::internal_error);
  }
}

void Relay::refuse(ConnectionId id, std::string_view text) { queue(id, {reply(relay_message::error(text))}); }

void Relay::queue(ConnectionId from, Outbox out) {
  for (Envelope& envelope : out) pending_.emplace_back(from, std::move(envelope));
}

}  // namespace velto::relay
