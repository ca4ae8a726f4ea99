/*
 * Serves every request of every connection and sends what the handlers produce only after the
 * store batch commits. receive holds frames for a connection waiting on a password job; serve
 * dispatches by request type inside guarded, which opens the batch on first use and turns
 * exceptions into an internal-error reply. queue collects envelopes in pending_, and flush commits
 * and then hands them, in order, to the cluster link, or to the hub when there is none. A failed
 * commit discards them all and tells each caller.
 */
#include "core/relay.hpp"

#include <sodium.h>

#include <array>
#include <chrono>
#include <set>
#include <utility>

#include "core/overloaded.hpp"
#include "handlers/account_handler.hpp"
#include "handlers/account_params.hpp"
#include "handlers/direct_message_handler.hpp"
#include "handlers/friends_handler.hpp"
#include "handlers/guild_admin_handler.hpp"
#include "handlers/guild_handler.hpp"
#include "wire/error_texts.hpp"
#include "wire/relay_messages.hpp"

namespace velto::relay {
namespace {

// 32 random bytes as 64 hex characters plus a terminator: a password no one can know.
std::string random_password() {
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, (2 * 32) + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return hex.data();
}

}  // namespace

// Construction is slow: it hashes a random password for unknown_user_hash_ and reads the relay
// secret from the store. The total registration refill becomes a rate, for example 3600 seconds
// giving 1/3600 tokens per second.
Relay::Relay(Services services, Limits limits, PasswordHasher hasher)
    : services_(std::move(services)),
      limits_(limits),
      hasher_(hasher),
      unknown_user_hash_(hasher_.hash(random_password())),
      relay_secret_(services_.store.relay_secret()),
      login_throttle_(limits_.failed_logins_per_address, limits_.failed_login_refill),
      registration_throttle_(limits_.registrations_per_address, limits_.registration_refill_per_address),
      registrations_total_(1.0 / std::chrono::duration<double>(limits_.registration_refill_total).count(),
                           limits_.registrations_total, services_.clock.steady()),
      sign_ins_({limits_.max_sign_in_jobs_per_address, limits_.max_queued_sign_ins_per_address,
                 limits_.max_queued_sign_ins}),
      registrations_({limits_.max_registration_jobs_per_address, limits_.max_queued_registrations_per_address,
                      limits_.max_queued_registrations}) {}

void Relay::open(ConnectionId id, std::shared_ptr<Connection> connection, std::string address) {
  // After shutdown a new connection is closed at once and never added.
  if (shut_down_) return connection->close(CloseCode::going_away);
  hub_.add(id, std::move(connection), std::move(address));
}

void Relay::receive(ConnectionId id, const DecodeResult& frame) {
  // Frames from an unknown connection are dropped, and frames arriving behind a pending password
  // job are held.
  if (hub_.find(id) == nullptr || wait_behind_password_job(id, frame)) return;
  serve(id, frame);
}

bool Relay::wait_behind_password_job(ConnectionId id, const DecodeResult& frame) {
  const auto waiting = waiting_.find(id);
  if (waiting == waiting_.end()) return false;
  // Once max_waiting_requests frames are held, the connection is closed rather than allowed to
  // queue more.
  if (waiting->second.frames.size() >= limits_.max_waiting_requests) {
    services_.log.connection_event(id, "closed: too many requests waiting behind a sign-in");
    if (const Hub::Entry* entry = hub_.find(id)) entry->connection->close(CloseCode::policy_violation);
    close(id);
    return true;
  }
  waiting->second.frames.push_back(frame);
  return true;
}

void Relay::serve(ConnectionId id, const DecodeResult& frame) {
  const Hub::Entry* entry = hub_.find(id);
  if (entry == nullptr) return;
  // Recorded so that queue() can count refusals against this request type.
  answering_ = request_type(frame);
  if (services_.metrics != nullptr) services_.metrics->requested(answering_);
  if (const auto* error = std::get_if<DecodeError>(&frame)) {
    // A bad field gives invalid_request; any other decode error gives unknown_request.
    refuse(id, error->kind == DecodeError::Kind::bad_field ? error_text::invalid_request
                                                           : error_text::unknown_request);
    return;
  }
  guarded(id, [&] {
    std::visit(Overloaded{
                   [&](const Login& request) { begin_login(id, *entry, request); },
                   [&](const LoginV2& request) { begin_login(id, *entry, request); },
                   [&](const ResumeSession& request) { resume_session(id, request); },
                   [&](const EndSession& request) { end_session(id, *entry, request); },
                   [&](const Register& request) { begin_registration(id, *entry, request); },
                   [&](const RegisterV2& request) { begin_registration(id, *entry, request); },
                   [&](const GetAccountParams& request) {
                     // Account parameters are answered without signing in.
                     queue(id, account_params(services_.store, request, relay_secret_));
                   },
                   [&](const UpgradeAccount& request) { begin_upgrade(id, *entry, request); },
                   [&](const auto& request) {
                     // Every request not matched above needs a signed-in caller.
                     if (!entry->user) return refuse(id, error_text::not_signed_in);
                     const Caller caller{entry->user->id, entry->user->username, id};
                     // A fresh context is built for each request, carrying the current time.
                     const HandlerContext context{services_.store, presence(), caller, limits_,
                                                  services_.clock.unix_seconds()};
                     queue(id, handle(context, request));
                   },
               },
               std::get<Request>(frame));
  });
}

void Relay::close(ConnectionId id) {
  // Held frames and queued jobs go first; a job already running stays counted until it finishes.
  waiting_.erase(id);
  sign_ins_.drop_connection(id);
  registrations_.drop_connection(id);
  const auto offline = hub_.remove(id);
  // Presence changes only when this was the user's last connection here.
  if (offline) guarded(id, [&] { presence_changed(id, *offline, /*online=*/false); });
}

void Relay::flush() {
  // With no batch open there is nothing to commit, but pending output is still sent.
  if (in_batch_) {
    in_batch_ = false;
    try {
      services_.store.commit_batch();
    } catch (const std::exception& failure) {
      services_.log.server_event(std::string("store commit failed: ") + failure.what(), LogLevel::error);
      // A failed rollback is swallowed, so the error replies below still go out.
      try {
        services_.store.rollback_batch();
      } catch (const std::exception&) {
        // A failed commit may have ended the transaction already.
      }
      // Nothing of the batch was kept, so nothing it produced may be sent.
      std::set<ConnectionId> callers;
      // A set, so each caller gets a single error however many envelopes it had.
      for (const auto& [from, envelope] : pending_) callers.insert(from);
      pending_.clear();
      for (const ConnectionId caller : callers) {
        // Sent straight through the hub, bypassing the cluster link and pending_.
        hub_.deliver(caller, reply(relay_message::error(error_text::internal_error)));
      }
      return;
    }
  }
  // exchange leaves pending_ empty and sends the envelopes in the order they were queued.
  for (auto& [from, envelope] : std::exchange(pending_, {})) {
    if (services_.cluster != nullptr) {
      services_.cluster->send(from, std::move(envelope));
    } else {
      hub_.deliver(from, std::move(envelope));
    }
  }
}

void Relay::shutdown() {
  // Committed output is sent before the connections are closed.
  flush();
  shut_down_ = true;
  hub_.close_all(CloseCode::going_away);
}

void Relay::announce(const UserRef& user, bool online) {
  // No connection asked for this, so the empty ConnectionId stands as its source.
  guarded(ConnectionId{}, [&] { queue(ConnectionId{}, announce_presence(services_.store, user, online)); });
}

// Alone, a user's first connection makes them online and their last offline; in a cluster, only
// the first and last across every node do.
void Relay::presence_changed(ConnectionId id, const UserRef& user, bool online) {
  // A relay running alone announces at once; in a cluster the link decides and calls announce()
  // back.
  if (services_.cluster == nullptr) return queue(id, announce_presence(services_.store, user, online));
  if (online) {
    services_.cluster->user_arrived(user);
  } else {
    services_.cluster->user_left(user);
  }
}

const PresenceView& Relay::presence() const {
  return services_.cluster != nullptr ? services_.cluster->presence() : hub_;
}

void Relay::guarded(ConnectionId id, const std::function<void()>& step) {
  try {
    // The batch opens on the first step and stays open until flush(), so every step before then
    // shares it.
    if (!in_batch_) {
      services_.store.begin_batch();
      in_batch_ = true;
    }
    step();
  } catch (const std::exception& failure) {
    services_.log.connection_event(id, std::string("request failed: ") + failure.what(), LogLevel::error);
    refuse(id, error_text::internal_error);
  }
}

void Relay::refuse(ConnectionId id, std::string_view text) { queue(id, {reply(relay_message::error(text))}); }

void Relay::queue(ConnectionId from, Outbox out) {
  for (Envelope& envelope : out) {
    // An error envelope to the caller counts as a refusal of the request type served last.
    if (services_.metrics != nullptr && std::holds_alternative<ToCaller>(envelope.to) &&
        relay_message::is_error(envelope.text)) {
      services_.metrics->refused(answering_);
    }
    pending_.emplace_back(from, std::move(envelope));
  }
}

}  // namespace velto::relay
