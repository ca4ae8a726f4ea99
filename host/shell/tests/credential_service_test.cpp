/*
 * Drives serve_credential_request with a scripted CredentialStore and a recording CredentialReply,
 * checking which store calls each request makes and what the page is answered. ScriptedStore
 * answers at once from a per-name table and logs each call; RecordedReply logs each reply as text.
 * Refused requests are checked to fail without reaching the store.
 */
#include "credential_service.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto {
namespace {

// Answers each call at once from a table: a stored value, nothing, or an error per name.
class ScriptedStore final : public CredentialStore {
 public:
  // Keyed by secret name; std::less<> lets find take a string_view without building a string.
  std::map<std::string, CredentialOutcome, std::less<>> answers;
  std::vector<std::string> calls;

  // done runs before load returns, so every outcome reaches the service inside
  // serve_credential_request and the test can check right after.
  void load(std::string_view name, CredentialCallback done) override {
    calls.push_back("load " + std::string(name));
    done(answer(name));
  }
  void store(std::string_view name, std::string_view value, CredentialCallback done) override {
    calls.push_back("store " + std::string(name) + " " + std::string(value));
    done(answer(name));
  }
  void clear(std::string_view name, CredentialCallback done) override {
    calls.push_back("clear " + std::string(name));
    done(answer(name));
  }

 private:
  // A name absent from the table yields a default CredentialOutcome, which the load rows treat as
  // no stored value.
  CredentialOutcome answer(std::string_view name) const {
    const auto found = answers.find(name);
    return found == answers.end() ? CredentialOutcome{} : found->second;
  }
};

class RecordedReply final : public CredentialReply {
 public:
  std::vector<std::string> answers;

  void succeed() override { answers.emplace_back("ok"); }
  void succeed_with_json(const std::string& json) override { answers.push_back("ok " + json); }
  void fail(const std::string& message) override { answers.push_back("failed: " + message); }
};

// One row: what labels failures, store_answers seeds the store, and calls and replies are the
// expected logs in order.
struct Case {
  const char* what;
  const char* request;
  std::map<std::string, CredentialOutcome, std::less<>> store_answers;
  std::vector<std::string> calls;
  std::vector<std::string> replies;
};

TEST(CredentialService, CarriesOutEachRequestAndAnswersOnce) {
  const CredentialOutcome broken{.error = "keyring locked"};
  // In these rows a load queries both names, secretKey first. One error fails the whole load even
  // after a value was found, an absent name is simply left out of the JSON, and the JSON keys come
  // out sorted.
  const std::vector<Case> cases{
      {"load of both",
       R"({"op":"load"})",
       {{"secretKey", {.value = "k"}}, {"autoLoginPassword", {.value = "p"}}},
       {"load secretKey", "load autoLoginPassword"},
       {R"(ok {"autoLoginPassword":"p","secretKey":"k"})"}},
      {"load with one absent",
       R"({"op":"load"})",
       {{"autoLoginPassword", {.value = "p"}}},
       {"load secretKey", "load autoLoginPassword"},
       {R"(ok {"autoLoginPassword":"p"})"}},
      {"load failing on both names",
       R"({"op":"load"})",
       {{"secretKey", broken}, {"autoLoginPassword", broken}},
       {"load secretKey", "load autoLoginPassword"},
       {"failed: keyring locked"}},
      {"load failing after a value",
       R"({"op":"load"})",
       {{"secretKey", {.value = "k"}}, {"autoLoginPassword", broken}},
       {"load secretKey", "load autoLoginPassword"},
       {"failed: keyring locked"}},
      {"set", R"({"op":"set","name":"secretKey","value":"v"})", {}, {"store secretKey v"}, {"ok"}},
      {"set failing",
       R"({"op":"set","name":"secretKey","value":"v"})",
       {{"secretKey", broken}},
       {"store secretKey v"},
       {"failed: keyring locked"}},
      {"remove", R"({"op":"remove","name":"autoLoginPassword"})", {}, {"clear autoLoginPassword"}, {"ok"}},
  };
  for (const Case& c : cases) {
    ScriptedStore store;
    store.answers = c.store_answers;
    // Shared so the test still holds the reply and can read it after the service is done with it.
    const auto reply = std::make_shared<RecordedReply>();
    serve_credential_request(store, c.request, reply);
    EXPECT_EQ(store.calls, c.calls) << c.what;
    EXPECT_EQ(reply->answers, c.replies) << c.what;
  }
}

TEST(CredentialService, RefusedRequestsNeverReachTheStore) {
  for (const std::string_view request :
       {R"({"op":"set","name":"publicKey","value":"v"})", R"({"op":"drop"})", "not json"}) {
    ScriptedStore store;
    const auto reply = std::make_shared<RecordedReply>();
    serve_credential_request(store, request, reply);
    EXPECT_TRUE(store.calls.empty()) << request;
    // Exactly one answer: a refusal still replies to the page, and only once.
    ASSERT_EQ(reply->answers.size(), 1U) << request;
    EXPECT_TRUE(reply->answers.front().starts_with("failed: ")) << request;
  }
}

}  // namespace
}  // namespace velto
