#pragma once
#include <chrono>
#include <cstddef>

namespace velto::relay {

// Every limit the relay enforces, in one place.
struct Limits {
  // A larger frame closes the connection with 1009.
  std::size_t max_frame_bytes = std::size_t{64} * 1024;
  // Frames waiting for a slow reader; past this the connection is dropped, so one reader never
  // holds the relay back.
  std::size_t max_queued_bytes = std::size_t{8} * 1024 * 1024;
  // Requests per connection: a sustained rate with a burst. Past it the relay stops reading that
  // connection until a token is free, which holds the flood in the sender's own socket.
  double requests_per_second = 30;
  double request_burst = 60;
  // A reply costs its connection one request more for every this many bytes, so a connection that
  // keeps asking for large replies, which take the relay's thread long to build, is read slower.
  std::size_t reply_bytes_per_request = std::size_t{16} * 1024;
  // Failed sign-ins per remote address: this many in a row, then one more per refill period.
  double failed_logins_per_address = 10;
  std::chrono::seconds failed_login_refill{30};
  // A session token signs connections in until it has gone this long unused.
  std::chrono::seconds session_lifetime = std::chrono::days{30};
  // Argon2id jobs running at once across all connections; more wait in the queues below.
  std::size_t max_password_jobs = 16;
  // Requests a connection sends while its sign-in is checked wait for it, up to this many; one
  // more closes the connection with 1008.
  std::size_t max_waiting_requests = 32;
  // Of max_password_jobs, this many are kept for signing existing accounts in: registrations get
  // the rest, at most max_registration_jobs_per_address from one address at a time.
  std::size_t password_jobs_for_sign_ins = 8;
  std::size_t max_registration_jobs_per_address = 2;
  // Registrations with no job free wait, addresses taking turns; past this many waiting from one
  // address, or in all, "REGISTER" is refused as busy.
  std::size_t max_queued_registrations_per_address = 8;
  std::size_t max_queued_registrations = 256;
  // Sign-ins (and the password check of an account upgrade) with no job free wait likewise, in a
  // queue of their own served before the registrations': at most max_sign_in_jobs_per_address from
  // one address run at a time, and past the bounds on waiting "LOGIN" is refused as busy.
  std::size_t max_sign_in_jobs_per_address = 4;
  std::size_t max_queued_sign_ins_per_address = 16;
  std::size_t max_queued_sign_ins = 1024;
  // New accounts: this many from one address, then one more per refill period; and the same across
  // all addresses. Past either, "REGISTER" is refused before any hashing.
  double registrations_per_address = 100;
  std::chrono::seconds registration_refill_per_address{36};
  double registrations_total = 1000;
  std::chrono::seconds registration_refill_total{1};
  // TLS and WebSocket handshake; silence on an open connection (pings are sent at half of it).
  std::chrono::seconds handshake_timeout{10};
  std::chrono::seconds idle_timeout{60};
  // Open connections per remote address (generous: many users may share one behind NAT) and in
  // total (lowered at start to fit the process's descriptor limit). Past either, a new connection
  // is closed as soon as it is accepted.
  std::size_t max_connections_per_address = 64;
  std::size_t max_connections = 10000;
  // A connection not signed in by then, with a password or a session token, is closed (1008).
  std::chrono::seconds sign_in_timeout{30};
  // Frames waiting for every slow reader together; past it the connection with the most waiting
  // is dropped first, so slow readers cannot take the relay's memory between them.
  std::size_t max_queued_bytes_total = std::size_t{64} * 1024 * 1024;
  // "HISTORY" and "CHANNEL_HISTORY": the newest messages up to this many, and fewer when their
  // contents would pass the byte budget.
  std::size_t history_messages = 500;
  std::size_t history_content_bytes = std::size_t{1024} * 1024;
  // Guilds and who is in them. "GUILDS_LIST" is one frame holding every guild of the user whole,
  // and "GUILD_MEMBERS" one holding every member, so these caps bound them: at the caps with the
  // longest names (every character escaped) a guild is about 80 KB and the list of 50 about 4 MB,
  // a member with every role about 1.1 KB and 2,000 of them about 2.2 MB; both stay well inside
  // max_queued_bytes with room for the frames queued around them.
  std::size_t max_channels_per_guild = 100;
  std::size_t max_categories_per_guild = 20;
  std::size_t max_roles_per_guild = 50;
  std::size_t max_members_per_guild = 2000;
  std::size_t max_guilds_joined_per_user = 50;  // their own included
  std::size_t max_guilds_created_per_user = 10;
  // Per user: the bytes their messages take in the store (direct and in guilds, text and keys),
  // and messages sent per window. Once either is reached a message is refused and nothing kept.
  std::size_t max_stored_bytes_per_user = std::size_t{256} * 1024 * 1024;
  std::size_t messages_per_window = 600;
  std::chrono::seconds message_window{60};
  // Connections a relay keeps to a PostgreSQL store. The relay's one thread uses one at a time; a
  // second is ready while the first is being replaced.
  std::size_t store_connections = 2;
  // The health and metrics endpoint: connections at once, past which one is closed as soon as it
  // is accepted; the time to read a request and again to write its answer; a request's line and
  // headers together; and how long a health check waits for the store's answer.
  std::size_t ops_connections = 8;
  std::chrono::seconds ops_request_timeout{5};
  std::size_t ops_request_bytes = std::size_t{8} * 1024;
  std::chrono::seconds health_store_timeout{2};

  bool operator==(const Limits&) const = default;
};

}  // namespace velto::relay
