#pragma once
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/relay.hpp"
#include "fake_connection.hpp"
#include "store/sqlite_store.hpp"

namespace velto::relay::testing {

using nlohmann::json;

// Holds password jobs until the test lets them run.
class ManualOffload final : public Offload {
 public:
  void run(std::function<void()> work, std::function<void()> done) override {
    jobs_.emplace_back(std::move(work), std::move(done));
  }
  void finish_all() {
    while (!jobs_.empty()) {
      auto [work, done] = std::move(jobs_.front());
      jobs_.pop_front();
      work();
      done();
    }
  }

 private:
  std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs_;
};

// Starts at 1700000000 seconds since the epoch; advancing moves both of its clocks.
class FakeClock final : public Clock {
 public:
  [[nodiscard]] std::int64_t unix_seconds() const override {
    return 1700000000 + std::chrono::duration_cast<std::chrono::seconds>(now_.time_since_epoch()).count();
  }
  [[nodiscard]] std::chrono::steady_clock::time_point steady() const override { return now_; }
  void advance(std::chrono::steady_clock::duration by) { now_ += by; }

 private:
  std::chrono::steady_clock::time_point now_{};
};

class RecordingLog final : public EventLog {
 public:
  using EventLog::connection_event;
  using EventLog::server_event;
  void connection_event(ConnectionId /*id*/, std::string_view event, LogLevel /*level*/) override {
    lines.emplace_back(event);
  }
  void server_event(std::string_view event, LogLevel /*level*/) override { lines.emplace_back(event); }
  std::vector<std::string> lines;
};

struct Client {
  ConnectionId id{};
  std::shared_ptr<FakeConnection> connection;
  std::string session_token;  // from its sign-in, if signed in by signed_in()
  std::vector<json> take() const { return connection->take(); }
};

// A relay over a real SQLite store, with fake connections and cheap password hashing.
class RelayFixture : public ::testing::Test {
 protected:
  explicit RelayFixture(const std::string& database = ":memory:", Limits limits = {},
                        std::function<void(std::function<void()>)> next_step = nullptr)
      : store_(database),
        relay_({store_, offload_, clock_, log_, nullptr, std::move(next_step), &metrics_}, limits,
               PasswordHasher({crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN})) {}

  Client connect(const std::string& address = "192.0.2.1") {
    Client client{ConnectionId{++last_id_}, std::make_shared<FakeConnection>(), {}};
    relay_.open(client.id, client.connection, address);
    return client;
  }

  // Sends a frame and lets everything it leads to happen.
  void send(const Client& client, const json& frame) { send_text(client, frame.dump()); }
  void send_text(const Client& client, const std::string& text) {
    relay_.receive(client.id, decode_request(text));
    offload_.finish_all();
    relay_.flush();
  }

  // Sends frames back to back, as a client that pipelines does: all arrive before any password
  // job they start has finished.
  void pipeline(const Client& client, const std::vector<json>& frames) {
    for (const json& frame : frames) relay_.receive(client.id, decode_request(frame.dump()));
    relay_.flush();
    offload_.finish_all();
    relay_.flush();
  }

  void close(const Client& client) {
    relay_.close(client.id);
    relay_.flush();
  }

  // A connection signed in as `name`, registering the account the first time; nothing left unread.
  Client signed_in(const std::string& name, const std::string& address = "192.0.2.1") {
    Client client = connect(address);
    if (!store_.user_by_name(name)) {
      send(client, {{"type", "REGISTER"}, {"username", name}, {"password", "pw-" + name}});
    }
    send(client, {{"type", "LOGIN"}, {"username", name}, {"password", "pw-" + name}});
    const auto frames = client.take();
    EXPECT_TRUE(!frames.empty() && frames.back()["type"] == "LOGIN_SUCCESS") << name;
    if (!frames.empty()) client.session_token = frames.back().value("sessionToken", "");
    return client;
  }

  SqliteStore store_;
  ManualOffload offload_;
  FakeClock clock_;
  RecordingLog log_;
  Metrics metrics_;
  Relay relay_;
  std::uint64_t last_id_ = 0;
};

inline json error_frame(std::string_view message) { return {{"type", "ERROR"}, {"message", message}}; }

// Standard Base64 of `size` bytes made from `seed`: well-formed values of the sizes accounts of
// version 2 require, different for different seeds.
inline std::string base64_bytes(std::size_t size, std::string_view seed) {
  std::vector<unsigned char> bytes(size);
  crypto_generichash(bytes.data(), bytes.size(), reinterpret_cast<const unsigned char*>(seed.data()),
                     seed.size(), nullptr, 0);
  constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
  std::string text(sodium_base64_ENCODED_LEN(size, variant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
  text.pop_back();  // the terminating NUL
  return text;
}

// The key `name`'s client derives from its password, and the requests that carry it, with the
// clients' default limits.
inline std::string auth_key_of(const std::string& name) { return base64_bytes(32, "auth-key-" + name); }
inline json login_v2(const std::string& name) {
  return {{"type", "LOGIN_V2"}, {"username", name}, {"authKey", auth_key_of(name)}};
}
inline json register_v2(const std::string& name) {
  return {{"type", "REGISTER_V2"},
          {"username", name},
          {"authKey", auth_key_of(name)},
          {"salt", base64_bytes(16, "salt-" + name)},
          {"opsLimit", 3},
          {"memLimit", 268435456},
          {"publicKey", base64_bytes(32, "public-key-" + name)},
          {"encryptedPrivateKey", base64_bytes(48, "wrapped-" + name)},
          {"keyNonce", base64_bytes(24, "nonce-" + name)}};
}
// Moves `name`'s account to version 2 with the same key login_v2 sends; `password` proves it.
inline json upgrade_account(const std::string& name, const std::string& password) {
  return {{"type", "UPGRADE_ACCOUNT"},
          {"password", password},
          {"authKey", auth_key_of(name)},
          {"salt", base64_bytes(16, "new-salt-" + name)},
          {"opsLimit", 3},
          {"memLimit", 268435456},
          {"encryptedPrivateKey", base64_bytes(48, "rewrapped-" + name)},
          {"keyNonce", base64_bytes(24, "new-nonce-" + name)}};
}

}  // namespace velto::relay::testing
