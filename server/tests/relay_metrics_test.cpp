// What the relay counts for its metrics: requests and refusals under the type of the request they
// answer, however late the answer comes, and the password jobs running and waiting.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "relay_fixture.hpp"
#include "wire/request_type.hpp"

namespace velto::relay {
namespace {

RequestType type_named(std::string_view name) {
  for (RequestType type = 0; type < request_type_count; ++type) {
    if (request_type_name(type) == name) return type;
  }
  ADD_FAILURE() << "no request type " << name;
  return unknown_request_type;
}

class RelayMetrics : public testing::RelayFixture {};

TEST_F(RelayMetrics, CountsEachRequestAndRefusalUnderTheTypeOfTheRequestItAnswers) {
  const testing::Client ann = signed_in("ann");
  const testing::Client bob = connect("192.0.2.2");
  // The wrong password is refused once its check has run; the message sent behind it is refused
  // as what it is, a message from a connection not signed in.
  pipeline(bob, {{{"type", "LOGIN"}, {"username", "ann"}, {"password", "wrong"}},
                 {{"type", "SEND_MSG"}, {"recipient", "ann"}, {"content", "hi"}}});
  send(ann, {{"type", "SEND_MSG"}, {"recipient", "nobody"}, {"content", "hi"}});
  send(ann, {{"type", "FETCH_FRIENDS"}});
  send(ann, {{"type", "LOGIN"}, {"username", 5}, {"password", "pw"}});  // a known type, badly formed
  send(ann, {{"type", "DELETE_EVERYTHING"}});
  send_text(ann, "not json");

  struct Expected {
    std::string_view type;
    std::uint64_t requests;
    std::uint64_t refusals;
  };
  const Expected expected[] = {
      {"REGISTER", 1, 0},      {"LOGIN", 3, 2},   {"SEND_MSG", 2, 2},
      {"FETCH_FRIENDS", 1, 0}, {"unknown", 2, 2}, {"FETCH_MSGS", 0, 0},
  };
  for (const Expected& e : expected) {
    EXPECT_EQ(metrics_.requests(type_named(e.type)), e.requests) << e.type;
    EXPECT_EQ(metrics_.refusals(type_named(e.type)), e.refusals) << e.type;
  }
}

TEST_F(RelayMetrics, ShowsPasswordJobsRunningAndWaitingUntilTheyEnd) {
  // One address has at most 4 sign-ins checked and 2 registrations hashed at once; the rest wait.
  for (int i = 0; i < 5; ++i) {
    relay_.receive(connect().id, decode_request(R"({"type":"LOGIN","username":"ann","password":"pw"})"));
  }
  for (int i = 0; i < 3; ++i) {
    const std::string name = "new" + std::to_string(i);
    relay_.receive(
        connect().id,
        decode_request(testing::json{{"type", "REGISTER"}, {"username", name}, {"password", "pw"}}.dump()));
  }
  struct Expected {
    PasswordJobLoad sign_ins;
    PasswordJobLoad registrations;
  };
  const auto expect_jobs = [this](const Expected& expected) {
    const Relay::PasswordJobs jobs = relay_.password_jobs();
    EXPECT_EQ(jobs.sign_ins.running, expected.sign_ins.running);
    EXPECT_EQ(jobs.sign_ins.waiting, expected.sign_ins.waiting);
    EXPECT_EQ(jobs.registrations.running, expected.registrations.running);
    EXPECT_EQ(jobs.registrations.waiting, expected.registrations.waiting);
  };
  expect_jobs({{4, 1}, {2, 1}});
  offload_.finish_all();
  relay_.flush();
  expect_jobs({{0, 0}, {0, 0}});
}

}  // namespace
}  // namespace velto::relay
