/*
 * Drives the relay end to end through the fixture's fake connections and SQLite store, checking
 * the frames each client reads back with take(). Most tests sign clients in with signed_in() and
 * use send(), which runs every held password job and flushes, so each request is fully answered
 * before the next. Tests about order, queues and limits call relay_.receive directly instead, so
 * several frames arrive before offload_.finish_all() lets jobs end and relay_.flush() sends
 * replies. Subclasses pass other limits, a file path or a step hook to the fixture's constructor.
 * The fake clock only moves when a test advances it, so every timestamp is 1700000000 unless
 * moved.
 */
#include "core/relay.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "relay_fixture.hpp"
#include "store/sqlite_database.hpp"
#include "temp_dir.hpp"

namespace velto::relay {
namespace {

using testing::Client;
using testing::error_frame;
using testing::json;
using testing::RelayFixture;

// Default limits, an in-memory store and no step hook: nothing beyond the fixture itself.
class RelayTest : public RelayFixture {};

TEST_F(RelayTest, ServesNothingButSignInBeforeSigningIn) {
  const Client stranger = connect();
  const Client bystander = signed_in("alice");
  // One request from each area the relay serves; every one must meet the same refusal, whatever
  // fields it carries.
  const std::vector<json> requests = {
      {{"type", "FETCH_CONVERSATIONS"}},
      {{"type", "FETCH_FRIENDS"}},
      {{"type", "GET_PUBLIC_KEY"}, {"username", "alice"}},
      {{"type", "SEND_MSG"}, {"recipient", "alice"}, {"content", "hi"}},
      {{"type", "CREATE_GUILD"}, {"name", "Mine"}},
      {{"type", "SEND_FRIEND_REQUEST"}, {"recipient", "alice"}},
  };
  for (const json& request : requests) {
    send(stranger, request);
    // Exactly one frame per request: the refusal is the only reply, with nothing served alongside
    // it.
    EXPECT_EQ(stranger.take(), std::vector<json>{error_frame("Not signed in")}) << request;
  }
  // alice is named as recipient or target by several of the requests, so an empty queue shows none
  // of them reached her.
  EXPECT_TRUE(bystander.take().empty());
}

TEST_F(RelayTest, AnswersAFrameThatIsNoRequestWithOneErrorOnly) {
  const Client alice = signed_in("alice");
  const Client bob = signed_in("bob");
  struct Case {
    std::string text;
    const char* message;
  };
  // A frame that fails to parse, is not a JSON object, or names a type the relay does not know is
  // unknown; a known type with a missing field or a field of the wrong JSON type is invalid.
  const std::vector<Case> cases = {
      {"not json", "Unknown request"},
      {"[1,2]", "Unknown request"},
      {R"({"type":"DELETE_GUILD","guildId":"x"})", "Unknown request"},
      {R"({"type":"SEND_MSG","recipient":"bob"})", "Invalid request"},
      {R"({"type":"FETCH_CHANNEL_MSGS","channelId":["1"]})", "Invalid request"},
  };
  for (const Case& c : cases) {
    send_text(alice, c.text);
    EXPECT_EQ(alice.take(), std::vector<json>{error_frame(c.message)}) << c.text;
  }
  // bob is the recipient of the malformed SEND_MSG, so his empty queue shows it was not half
  // delivered.
  EXPECT_TRUE(bob.take().empty());
}

TEST_F(RelayTest, RegistersOnlyGoodNewAccounts) {
  const Client client = connect();
  send(client, {{"type", "REGISTER"}, {"username", "alice"}, {"password", "pw"}});
  EXPECT_EQ(client.take(), (std::vector<json>{{{"type", "REGISTER_SUCCESS"}}}));
  struct Case {
    json request;
    const char* message;
  };
  // alice was registered above, so her name is taken even with a different password; empty, blank,
  // 33-character, @-bearing, newline-ending and space-padded names are refused, an empty password
  // is refused, and a 300-character publicKey fails the key check.
  const std::vector<Case> cases = {
      {{{"type", "REGISTER"}, {"username", "alice"}, {"password", "other"}}, "Username already taken"},
      {{{"type", "REGISTER"}, {"username", ""}, {"password", "pw"}}, "Invalid username"},
      {{{"type", "REGISTER"}, {"username", "   "}, {"password", "pw"}}, "Invalid username"},
      {{{"type", "REGISTER"}, {"username", std::string(33, 'x')}, {"password", "pw"}}, "Invalid username"},
      {{{"type", "REGISTER"}, {"username", "bob@example.org"}, {"password", "pw"}}, "Invalid username"},
      {{{"type", "REGISTER"}, {"username", "bob\n"}, {"password", "pw"}}, "Invalid username"},
      {{{"type", "REGISTER"}, {"username", "  spaced name  "}, {"password", "pw"}}, "Invalid username"},
      {{{"type", "REGISTER"}, {"username", "bob"}, {"password", ""}}, "Invalid password"},
      {{{"type", "REGISTER"}, {"username", "bob"}, {"password", "pw"}, {"publicKey", std::string(300, 'A')}},
       "Invalid key data"},
  };
  for (const Case& c : cases) {
    send(client, c.request);
    EXPECT_EQ(client.take(), std::vector<json>{error_frame(c.message)}) << c.request;
  }
  // The same name without its padding is accepted and a password of one space counts as not empty,
  // so the refusals above are about padding and emptiness rather than spaces as such.
  send(client, {{"type", "REGISTER"}, {"username", "spaced name"}, {"password", " "}});
  EXPECT_EQ(client.take(), (std::vector<json>{{{"type", "REGISTER_SUCCESS"}}}));
}

TEST_F(RelayTest, SignInReturnsTheStoredKeysAndOneTextForEveryFailure) {
  const Client client = connect();
  // Short plain strings like these are accepted as key fields for this request type and must come
  // back unchanged on sign-in.
  send(client, {{"type", "REGISTER"},
                {"username", "alice"},
                {"password", "correct horse"},
                {"publicKey", "PUBLIC"},
                {"encryptedPrivateKey", "WRAPPED"},
                {"keyNonce", "NONCE"}});
  // Drops REGISTER_SUCCESS so each take below holds only the answer to one sign-in.
  client.take();
  // A wrong password and an unknown name must get the same text, so a reply never tells whether a
  // name exists.
  for (const json& attempt :
       {json{{"type", "LOGIN"}, {"username", "alice"}, {"password", "wrong"}},
        json{{"type", "LOGIN"}, {"username", "nobody"}, {"password", "correct horse"}}}) {
    send(client, attempt);
    EXPECT_EQ(client.take(), std::vector<json>{error_frame("Invalid username or password")}) << attempt;
  }
  send(client, {{"type", "LOGIN"}, {"username", "alice"}, {"password", "correct horse"}});
  const auto frames = client.take();
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0]["type"], "LOGIN_SUCCESS");
  EXPECT_TRUE(frames[0]["userId"].is_number_integer());
  EXPECT_EQ(frames[0]["username"], "alice");
  EXPECT_EQ(frames[0]["publicKey"], "PUBLIC");
  EXPECT_EQ(frames[0]["encryptedPrivateKey"], "WRAPPED");
  EXPECT_EQ(frames[0]["keyNonce"], "NONCE");
}

TEST_F(RelayTest, CapsFailedSignInsPerAddress) {
  // alice is registered from the fixture's default address, not the guesser's, so the guesser's
  // count starts at zero.
  signed_in("alice");
  const Client guesser = connect("198.51.100.7");
  // Ten wrong guesses are each checked and answered as wrong: the address's allowance admits this
  // many before capping.
  for (int attempt = 0; attempt < 10; ++attempt) {
    send(guesser, {{"type", "LOGIN"}, {"username", "alice"}, {"password", "guess"}});
    EXPECT_EQ(guesser.take(), std::vector<json>{error_frame("Invalid username or password")});
  }
  const json right = {{"type", "LOGIN"}, {"username", "alice"}, {"password", "pw-alice"}};
  // The eleventh attempt is refused before any check, even though its password is right.
  send(guesser, right);
  EXPECT_EQ(guesser.take(), std::vector<json>{error_frame("Too many failed sign-ins; try again later")});
  // The cap is per address: a neighbouring address signs in at once with the same request.
  const Client neighbour = connect("198.51.100.8");
  send(neighbour, right);
  EXPECT_EQ(neighbour.take().at(0)["type"], "LOGIN_SUCCESS");

  clock_.advance(std::chrono::seconds(30));  // one more attempt is due
  // The same address now gets its attempt checked and signs in, so the cap is an allowance that
  // refills over time rather than a permanent block.
  send(guesser, right);
  EXPECT_EQ(guesser.take().at(0)["type"], "LOGIN_SUCCESS");
}

// Guesses sent side by side, each on its own connection from one address, all before any check ends.
TEST_F(RelayTest, CountsEachSignInAsItStartsSoParallelGuessesGetNoMoreTries) {
  signed_in("alice");
  const json wrong = {{"type", "LOGIN"}, {"username", "alice"}, {"password", "guess"}};
  const json right = {{"type", "LOGIN"}, {"username", "alice"}, {"password", "pw-alice"}};
  struct Case {
    std::string what;
    std::vector<json> attempts;
    std::map<std::string, int> outcomes;  // reply type or error text: how many
    bool retry_allowed;                   // one more guess afterwards, from the same address
  };
  const auto times = [](std::size_t n, const json& attempt) { return std::vector<json>(n, attempt); };
  // The owner's right attempt goes first, ahead of twelve wrong ones: 13 attempts in all.
  std::vector<json> right_first = times(12, wrong);
  right_first.insert(right_first.begin(), right);
  // Every attempt is counted as it starts: of 30 guesses the first 10 are checked and 20 refused
  // at once; with the owner first, the owner plus 9 guesses use the 10 tries and 3 are refused,
  // and since one counted try succeeded the address still has a guess left afterwards, unlike the
  // 10-guess case.
  const std::vector<Case> cases = {
      {"30 guesses",
       times(30, wrong),
       {{"Invalid username or password", 10}, {"Too many failed sign-ins; try again later", 20}},
       false},
      {"10 guesses", times(10, wrong), {{"Invalid username or password", 10}}, false},
      {"the owner among 12 guesses",
       right_first,
       {{"LOGIN_SUCCESS", 1},
        {"Invalid username or password", 9},
        {"Too many failed sign-ins; try again later", 3}},
       true},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh address per case, so no case inherits another's count.
    const std::string address = "198.51.100." + std::to_string(++serial);
    std::vector<Client> guessers;
    // Each attempt on its own connection, so none waits behind another's sign-in, and all are
    // received before any password job runs.
    for (const json& attempt : c.attempts) {
      guessers.push_back(connect(address));
      relay_.receive(guessers.back().id, decode_request(attempt.dump()));
    }
    offload_.finish_all();
    relay_.flush();
    std::map<std::string, int> outcomes;
    for (const Client& guesser : guessers) {
      for (const json& frame : guesser.take()) {
        // Refusals are tallied by their error text and other replies by their type, matching the
        // keys of c.outcomes.
        ++outcomes[frame["type"] == "ERROR" ? frame["message"].get<std::string>()
                                            : frame["type"].get<std::string>()];
      }
    }
    EXPECT_EQ(outcomes, c.outcomes);
    // One more wrong guess, after every check has ended, shows whether the address still has a try
    // left.
    const Client again = connect(address);
    send(again, wrong);
    EXPECT_EQ(again.take().at(0)["message"],
              c.retry_allowed ? "Invalid username or password" : "Too many failed sign-ins; try again later");
    const Client owner = connect("192.0.2.200");  // the owner elsewhere is never held back
    send(owner, right);
    EXPECT_EQ(owner.take().at(0)["type"], "LOGIN_SUCCESS");
  }
}

TEST_F(RelayTest, ServesPipelinedRequestsInOrderAsWhoeverTheSignInBeforeThemMade) {
  const Client bob = signed_in("bob");
  const json fetch = {{"type", "FETCH_CONVERSATIONS"}};
  const json to_bob = {{"type", "SEND_MSG"}, {"recipient", "bob"}, {"content", "hi"}};
  const auto login = [](const std::string& name, const std::string& password) {
    return json{{"type", "LOGIN"}, {"username", name}, {"password", password}};
  };
  struct Case {
    std::string what;
    std::vector<json> frames;
    std::vector<std::string> replies;  // the type of each, or an error's text
    std::vector<std::string> senders_bob_hears;
  };
  // A SEND_MSG that succeeds answers its own connection with nothing, which is why the first case
  // has four replies for five frames; the frames after a sign-in are held until it ends and then
  // served as its result left them, signed in or signed out.
  const std::vector<Case> cases = {
      {"register, sign in, fetch, send and fetch again",
       {{{"type", "REGISTER"}, {"username", "ann"}, {"password", "pw-ann"}},
        login("ann", "pw-ann"),
        fetch,
        to_bob,
        {{"type", "FETCH_MSGS"}, {"withUser", "bob"}}},
       {"REGISTER_SUCCESS", "LOGIN_SUCCESS", "ALL_CONVERSATIONS", "HISTORY"},
       {"ann"}},
      {"a failed sign-in leaves what follows signed out",
       {login("ann", "wrong"), fetch, to_bob},
       {"Invalid username or password", "Not signed in", "Not signed in"},
       {}},
      {"a second sign-in waits for the first",
       {login("ann", "wrong"), login("ann", "pw-ann"), fetch, to_bob},
       {"Invalid username or password", "LOGIN_SUCCESS", "ALL_CONVERSATIONS"},
       {"ann"}},
      {"a frame that is no request keeps its place",
       {login("ann", "pw-ann"), {{"type", "NO_SUCH_THING"}}, fetch},
       {"LOGIN_SUCCESS", "Unknown request", "ALL_CONVERSATIONS"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new connection per case, so each starts signed out; bob stays signed in across cases and
    // his queue is drained each time.
    const Client client = connect();
    pipeline(client, c.frames);
    std::vector<std::string> replies;
    for (const json& frame : client.take()) {
      // An error is recorded by its text, anything else by its type, as in the replies lists
      // above.
      replies.push_back(frame["type"] == "ERROR" ? frame["message"] : frame["type"]);
    }
    EXPECT_EQ(replies, c.replies);
    std::vector<std::string> senders;
    for (const json& frame : bob.take()) {
      if (frame["type"] == "NEW_MSG") senders.push_back(frame["sender"]);
    }
    EXPECT_EQ(senders, c.senders_bob_hears);
  }
}

// As on a node of a cluster, where each step is committed and sent alone: what waited behind a
// sign-in comes back one step each, so no step holds two messages.
class SeparateStepsTest : public RelayFixture {
 protected:
  // The step hook only queues each step it is given, so the test decides when each one runs and
  // can flush between them.
  SeparateStepsTest()
      : RelayFixture(":memory:", Limits{},
                     [this](std::function<void()> step) { steps_.push_back(std::move(step)); }) {}
  // Steps handed over by the relay, oldest first.
  std::deque<std::function<void()>> steps_;
};

TEST_F(SeparateStepsTest, ServesWhatWaitedBehindASignInOneStepEachInOrder) {
  const Client bob = signed_in("bob");
  const Client ann = connect();
  // ann is registered first, on its own, so the pipelined LOGIN below succeeds.
  send(ann, {{"type", "REGISTER"}, {"username", "ann"}, {"password", "pw-ann"}});
  ann.take();
  const auto to_bob = [](const std::string& content) {
    return json{{"type", "SEND_MSG"}, {"recipient", "bob"}, {"content", content}};
  };
  // Both messages are received while the sign-in is still pending, so they wait behind it and are
  // handed back as steps rather than served by pipeline() itself.
  pipeline(ann,
           {{{"type", "LOGIN"}, {"username", "ann"}, {"password", "pw-ann"}}, to_bob("one"), to_bob("two")});
  ASSERT_EQ(ann.take().size(), 1U);  // LOGIN_SUCCESS alone so far
  std::vector<std::vector<std::string>> heard_per_step;
  // Runs one step at a time with a flush after each, recording what bob heard per step; the deque
  // is checked every turn, so a step that queues a further step is run here too.
  while (!steps_.empty()) {
    const std::function<void()> step = std::move(steps_.front());
    steps_.pop_front();
    step();
    relay_.flush();
    std::vector<std::string> heard;
    for (const json& frame : bob.take()) {
      if (frame["type"] == "NEW_MSG") heard.push_back(frame["content"]);
    }
    heard_per_step.push_back(heard);
  }
  // Two steps, one message each, in the order they were sent.
  EXPECT_EQ(heard_per_step, (std::vector<std::vector<std::string>>{{"one"}, {"two"}}));
}

TEST_F(RelayTest, ClosesAConnectionThatQueuesTooManyRequestsBehindASignIn) {
  const Client client = connect();
  // The sign-in's password job is held, not run, so every frame after it queues behind it.
  relay_.receive(client.id, decode_request(R"({"type":"LOGIN","username":"a","password":"b"})"));
  // Exactly the default max_waiting_requests frames may wait without the connection being closed.
  for (std::size_t i = 0; i < Limits{}.max_waiting_requests; ++i) {
    relay_.receive(client.id, decode_request(R"({"type":"FETCH_FRIENDS"})"));
  }
  relay_.flush();
  EXPECT_FALSE(client.connection->closed_with());
  // One frame past the limit closes the connection with policy_violation at once, without waiting
  // for a flush.
  relay_.receive(client.id, decode_request(R"({"type":"FETCH_FRIENDS"})"));
  EXPECT_EQ(client.connection->closed_with(), CloseCode::policy_violation);
  // Running the held job afterwards sends nothing to the closed connection: neither the sign-in's
  // reply nor any of the queued fetches.
  offload_.finish_all();
  relay_.flush();
  EXPECT_TRUE(client.take().empty());
}

// Six hashing slots, two of them kept for sign-ins; two registrations at a time from one address,
// and eight more from it waiting.
class RegistrationFloodTest : public RelayFixture {
 protected:
  RegistrationFloodTest()
      : RelayFixture(":memory:", Limits{.max_password_jobs = 6,
                                        .password_jobs_for_sign_ins = 2,
                                        .max_registration_jobs_per_address = 2,
                                        .max_queued_registrations_per_address = 8}) {}
};

TEST_F(RegistrationFloodTest, RegistrationsFromAFewAddressesLeaveSignInsServed) {
  // alice is registered from a third address before the flood, so her sign-in later needs only a
  // check.
  signed_in("alice", "192.0.2.50");
  std::vector<Client> flood;
  // 48 registrations, alternating between two addresses for 24 each, all received before any
  // hashing ends.
  for (int i = 0; i < 48; ++i) {
    flood.push_back(connect(i % 2 == 0 ? "203.0.113.1" : "203.0.113.2"));
    const json request = {
        {"type", "REGISTER"}, {"username", "flood" + std::to_string(i)}, {"password", "pw"}};
    relay_.receive(flood.back().id, decode_request(request.dump()));
  }
  const Client owner = connect("192.0.2.9");
  // The owner's sign-in arrives after the whole flood, from an address of its own, while every
  // registration slot is taken.
  relay_.receive(owner.id, decode_request(R"({"type":"LOGIN","username":"alice","password":"pw-alice"})"));
  // Flush, then end every job, then flush again, so replies from both receiving and finished jobs
  // go out.
  relay_.flush();
  offload_.finish_all();
  relay_.flush();
  EXPECT_EQ(owner.take().at(0)["type"], "LOGIN_SUCCESS");
  std::map<std::string, int> outcomes;
  for (const Client& client : flood) {
    for (const json& frame : client.take()) {
      ++outcomes[frame["type"] == "ERROR" ? frame["message"].get<std::string>()
                                          : frame["type"].get<std::string>()];
    }
  }
  // Each address gets 2 running plus 8 queued, 10 each, so 2 addresses make 20 accounts; the other
  // 48 - 20 = 28 are refused as busy.
  EXPECT_EQ(outcomes,
            (std::map<std::string, int>{{"REGISTER_SUCCESS", 20}, {"Server busy; try again later", 28}}));
}

// Four hashing slots, two of them kept for sign-ins: the other two are one address's share.
class FairPasswordJobsTest : public RelayFixture {
 protected:
  FairPasswordJobsTest()
      : RelayFixture(":memory:", Limits{.max_password_jobs = 4,
                                        .password_jobs_for_sign_ins = 2,
                                        .max_registration_jobs_per_address = 2}) {}

  // Receives without running jobs or flushing, so registrations pile up inside the relay until the
  // test ends them.
  void start_registering(const Client& client, const std::string& name) {
    const json request = {{"type", "REGISTER"}, {"username", name}, {"password", "pw-" + name}};
    relay_.receive(client.id, decode_request(request.dump()));
  }
  // What the relay logged finishing, in order: accounts registered, sign-ins and wrong passwords.
  std::vector<std::string> finished() const {
    std::vector<std::string> lines;
    for (const std::string& line : log_.lines) {
      // Keeps only lines marking a finished password job, dropping every other logged line.
      if (line.starts_with("registered ") || line.starts_with("signed in as ") || line == "sign-in refused") {
        lines.push_back(line);
      }
    }
    return lines;
  }
};

TEST_F(FairPasswordJobsTest, AnotherAddressRegistersBeforeTheFloodersLaterOnesAndSignInsAreNotHeldBack) {
  const std::string flooder = "203.0.113.1";
  signed_in("carol", "192.0.2.50");
  log_.lines.clear();
  std::vector<Client> flood;
  // Five from one address: two may hash at once, three wait.
  for (const std::string name : {"a1", "a2", "a3", "a4", "a5"}) {
    flood.push_back(connect(flooder));
    start_registering(flood.back(), name);
  }
  // As many as may run from one address leave while queued.
  const std::vector<Client> leaving = {connect(flooder), connect(flooder)};
  start_registering(leaving[0], "a6");
  start_registering(leaving[1], "a7");
  const Client other = connect("203.0.113.2");
  start_registering(other, "b1");
  // b1's sign-in on the same connection waits behind its own registration.
  relay_.receive(other.id, decode_request(R"({"type":"LOGIN","username":"b1","password":"pw-b1"})"));
  // a6 and a7 close while still queued and must leave the queue without ever being hashed.
  for (const Client& client : leaving) close(client);
  const Client owner = connect("198.51.100.3");
  relay_.receive(owner.id, decode_request(R"({"type":"LOGIN","username":"carol","password":"pw-carol"})"));
  relay_.flush();
  offload_.finish_all();
  relay_.flush();

  // Jobs end in the order the offload got them: a1 and a2 take both registration slots and carol's
  // sign-in starts at once; as slots free the waiting addresses take turns, so b1 goes right after
  // a3 instead of behind a4 and a5, and b1's sign-in starts only when its registration ends.
  EXPECT_EQ(finished(),
            (std::vector<std::string>{"registered a1", "registered a2", "signed in as carol", "registered a3",
                                      "registered b1", "registered a4", "registered a5", "signed in as b1"}));
  EXPECT_EQ(owner.take().at(0)["type"], "LOGIN_SUCCESS");
  const auto answers = other.take();  // its sign-in waited behind its registration
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(answers[0]["type"], "REGISTER_SUCCESS");
  EXPECT_EQ(answers[1]["type"], "LOGIN_SUCCESS");
  for (const Client& client : flood) EXPECT_EQ(client.take().at(0)["type"], "REGISTER_SUCCESS");

  // Those that left made no account and hold no job: their address still registers.
  EXPECT_FALSE(store_.user_by_name("a6") || store_.user_by_name("a7"));
  // The flooder's address registers again at once: a6 and a7 left no job and no account behind.
  const Client again = connect(flooder);
  send(again, {{"type", "REGISTER"}, {"username", "a8"}, {"password", "pw-a8"}});
  EXPECT_EQ(again.take(), (std::vector<json>{{{"type", "REGISTER_SUCCESS"}}}));
}

TEST_F(FairPasswordJobsTest, ASignInFromAFreshAddressWaitsOneTurnPerBusyAddressInsteadOfBeingRefused) {
  signed_in("alice", "192.0.2.50");
  log_.lines.clear();
  // Three guesses side by side from each of eight addresses, each well within its allowance.
  const json guess = {{"type", "LOGIN"}, {"username", "alice"}, {"password", "guess"}};
  std::vector<Client> guessers;
  // 24 guesses, three from each of eight addresses; three is well under the ten failed sign-ins an
  // address may have checked.
  for (int address = 1; address <= 8; ++address) {
    for (int i = 0; i < 3; ++i) {
      guessers.push_back(connect("203.0.113." + std::to_string(address)));
      relay_.receive(guessers.back().id, decode_request(guess.dump()));
    }
  }
  const Client owner = connect("198.51.100.3");
  // The owner's sign-in comes last, from a ninth address, while every slot is busy; it must be
  // queued, not refused.
  relay_.receive(owner.id, decode_request(R"({"type":"LOGIN","username":"alice","password":"pw-alice"})"));
  relay_.flush();
  offload_.finish_all();
  relay_.flush();

  const auto answers = owner.take();
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0]["type"], "LOGIN_SUCCESS");
  // Four guesses held every job, and each of the seven addresses still waiting had one turn first.
  std::vector<std::string> expected(4 + 7, "sign-in refused");
  expected.emplace_back("signed in as alice");
  // expected holds 12 entries here, so 24 - 12 + 1 = 13 more refusals follow, 25 lines in all:
  // every guess plus the owner's sign-in.
  expected.insert(expected.end(), guessers.size() - expected.size() + 1, "sign-in refused");
  EXPECT_EQ(finished(), expected);
  for (const Client& guesser : guessers) {
    EXPECT_EQ(guesser.take(), std::vector<json>{error_frame("Invalid username or password")});
  }
}

class RegistrationRateTest : public RelayFixture {
 protected:
  RegistrationRateTest()
      : RelayFixture(":memory:", Limits{.registrations_per_address = 3,
                                        .registration_refill_per_address = std::chrono::seconds(60),
                                        .registrations_total = 5,
                                        .registration_refill_total = std::chrono::seconds(10)}) {}
};

TEST_F(RegistrationRateTest, RefusesNewAccountsPastTheRatePerAddressAndInTotal) {
  const std::string from_address = "Too many new accounts from this address; try again later";
  const std::string in_total = "Too many new accounts; try again later";
  struct Step {
    std::chrono::seconds wait;
    std::string address;
    std::string reply;  // the type, or an error's text
  };
  // Per address 3 with one back every 60 s, in total 5 with one back every 10 s: steps 1 to 3 and
  // 5 to 6 use all 5, the refused step 4 uses none of the total, step 8 gets the one that returned
  // after 10 s, and 60 s after the start the first address has one back.
  const std::vector<Step> steps = {
      {{}, "198.51.100.1", "REGISTER_SUCCESS"},
      {{}, "198.51.100.1", "REGISTER_SUCCESS"},
      {{}, "198.51.100.1", "REGISTER_SUCCESS"},
      {{}, "198.51.100.1", from_address},
      {{}, "198.51.100.2", "REGISTER_SUCCESS"},
      {{}, "198.51.100.2", "REGISTER_SUCCESS"},
      {{}, "198.51.100.2", in_total},
      {std::chrono::seconds(10), "198.51.100.2", "REGISTER_SUCCESS"},  // one more in total is due
      {{}, "198.51.100.3", in_total},
      {std::chrono::seconds(50), "198.51.100.1", "REGISTER_SUCCESS"},  // and one more from the first
  };
  int serial = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(++serial);
    clock_.advance(step.wait);
    const Client client = connect(step.address);
    send(client, {{"type", "REGISTER"}, {"username", "user" + std::to_string(serial)}, {"password", "pw"}});
    const json reply = client.take().at(0);
    EXPECT_EQ(reply["type"] == "ERROR" ? reply["message"] : reply["type"], step.reply);
  }
  // user4 was the fourth request from the first address, refused, so no account was made under its
  // name.
  EXPECT_FALSE(store_.user_by_name("user4"));
}

TEST_F(RelayTest, DeliversADirectMessageToEveryConnectionOfTheRecipientOnly) {
  const Client alice_desk = signed_in("alice");
  // A second sign-in as alice gives one account two connections.
  const Client alice_phone = signed_in("alice");
  const Client bob = signed_in("bob");
  const Client carol = signed_in("carol");
  send(bob, {{"type", "SEND_MSG"},
             {"recipient", "alice"},
             {"content", "U0VBTEVE"},
             {"nonce", "NONCE"},
             {"encrypted", true},
             {"senderPublicKey", "BOBKEY"},
             {"recipientPublicKey", "ALICEKEY"}});
  const auto delivered = alice_desk.take();
  ASSERT_EQ(delivered.size(), 1U);
  const json& message = delivered[0];
  EXPECT_EQ(message["type"], "NEW_MSG");
  EXPECT_TRUE(message["id"].is_number_integer());
  EXPECT_EQ(message["sender"], "bob");
  EXPECT_EQ(message["content"], "U0VBTEVE");
  // The fake clock was never advanced, so the timestamp is its starting value.
  EXPECT_EQ(message["timestamp"], 1700000000);
  EXPECT_EQ(message["encrypted"], true);
  EXPECT_EQ(message["nonce"], "NONCE");
  EXPECT_EQ(message["senderPublicKey"], "BOBKEY");
  // Both of alice's connections get the identical frame.
  EXPECT_EQ(alice_phone.take(), delivered);
  // The sender's connection gets nothing back, not even a confirmation.
  EXPECT_TRUE(bob.take().empty());
  EXPECT_TRUE(carol.take().empty());

  send(carol, {{"type", "SEND_MSG"}, {"recipient", "nobody"}, {"content", "hello?"}});
  EXPECT_EQ(carol.take(), std::vector<json>{error_frame("User not found")});
}

TEST_F(RelayTest, AnswersConversationQueries) {
  const Client alice = signed_in("alice");
  const Client bob = signed_in("bob");
  for (const char* text : {"one", "two", "three"}) {
    send(alice, {{"type", "SEND_MSG"}, {"recipient", "bob"}, {"content", text}});
  }
  send(bob, {{"type", "FETCH_MSGS"}, {"withUser", "alice"}});
  // back() because bob first received a NEW_MSG for each of the three messages, so his queue holds
  // four frames.
  const auto history = bob.take().back();
  EXPECT_EQ(history["type"], "HISTORY");
  ASSERT_EQ(history["messages"].size(), 3U);
  EXPECT_EQ(history["messages"][0]["content"], "one");
  EXPECT_EQ(history["messages"][0]["recipient"], "bob");
  // A plain message is listed with encrypted false and no nonce key at all.
  EXPECT_EQ(history["messages"][0]["encrypted"], false);
  EXPECT_FALSE(history["messages"][0].contains("nonce"));
  EXPECT_EQ(history["messages"][2]["content"], "three");

  // An unknown partner gives an empty history, not an error.
  send(bob, {{"type", "FETCH_MSGS"}, {"withUser", "nobody"}});
  EXPECT_EQ(
      bob.take(),
      (std::vector<json>{
          {{"type", "HISTORY"}, {"withUser", "nobody"}, {"hasOlder", false}, {"messages", json::array()}}}));
  send(alice, {{"type", "FETCH_CONVERSATIONS"}});
  EXPECT_EQ(alice.take(), (std::vector<json>{{{"type", "ALL_CONVERSATIONS"}, {"conversations", {"bob"}}}}));
  // An unknown user's key comes back as an empty string rather than an error.
  send(alice, {{"type", "GET_PUBLIC_KEY"}, {"username", "nobody"}});
  EXPECT_EQ(alice.take(),
            (std::vector<json>{{{"type", "PUBLIC_KEY"}, {"username", "nobody"}, {"publicKey", ""}}}));
}

class FriendsTest : public RelayFixture {
 protected:
  // alice and bob become friends; carol watches.
  void befriend(const Client& alice, const Client& bob) {
    // bob's only frame must be the request, carrying the id used to accept it.
    send(alice, {{"type", "SEND_FRIEND_REQUEST"}, {"recipient", "bob"}});
    const auto received = bob.take();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0]["type"], "FRIEND_REQUEST_RECEIVED");
    EXPECT_EQ(received[0]["sender"], "alice");
    // Accepting by that id gives both sides a FRIEND_ADDED frame with no other fields.
    send(bob, {{"type", "ACCEPT_FRIEND_REQUEST"}, {"requestId", received[0]["id"]}});
    EXPECT_EQ(alice.take(), (std::vector<json>{{{"type", "FRIEND_ADDED"}}}));
    EXPECT_EQ(bob.take(), (std::vector<json>{{{"type", "FRIEND_ADDED"}}}));
  }
};

TEST_F(FriendsTest, ListsFriendsWithPresenceAndRequestsBothWays) {
  const Client alice = signed_in("alice");
  const Client bob = signed_in("bob");
  const Client carol = signed_in("carol");
  befriend(alice, bob);
  send(carol, {{"type", "SEND_FRIEND_REQUEST"}, {"recipient", "alice"}});
  // carol's request reaches alice with its id, reused below for the listings and the rejection.
  const json request_id = alice.take().at(0)["id"];
  // bob's only connection closes, so alice, now his friend, is told he went offline.
  close(bob);
  EXPECT_EQ(alice.take(), (std::vector<json>{{{"type", "FRIEND_OFFLINE"}, {"username", "bob"}}}));

  send(alice, {{"type", "FETCH_FRIENDS"}});
  EXPECT_EQ(alice.take(), (std::vector<json>{{{"type", "FRIENDS_LIST"},
                                              {"friends", {{{"username", "bob"}, {"online", false}}}},
                                              {"outgoing", json::array()},
                                              {"pending", {{{"id", request_id}, {"sender", "carol"}}}}}}));
  send(carol, {{"type", "FETCH_FRIENDS"}});
  const json carol_lists = carol.take().at(0);
  // The sender's outgoing entry has the same id, with the other person under username where the
  // pending side uses sender.
  EXPECT_EQ(carol_lists["outgoing"], json({{{"id", request_id}, {"username", "alice"}}}));

  send(alice, {{"type", "REJECT_FRIEND_REQUEST"}, {"requestId", request_id}});
  EXPECT_EQ(alice.take().at(0)["pending"], json::array());  // a fresh list without it
  // The sender is not told of the rejection.
  EXPECT_TRUE(carol.take().empty());
}

TEST_F(FriendsTest, TellsFriendsWhenSomeoneComesAndGoes) {
  const Client alice = signed_in("alice");
  const Client carol = signed_in("carol");
  // carol signs in but is never befriended, so she must hear none of the presence events.
  const Client bob_first = signed_in("bob");
  befriend(alice, bob_first);
  close(bob_first);
  EXPECT_EQ(alice.take(), (std::vector<json>{{{"type", "FRIEND_OFFLINE"}, {"username", "bob"}}}));

  // Coming online from no connections announces FRIEND_ONLINE; only the change between none and
  // some connections is announced, in either direction.
  const Client bob_desk = signed_in("bob");
  EXPECT_EQ(alice.take(), (std::vector<json>{{{"type", "FRIEND_ONLINE"}, {"username", "bob"}}}));
  const Client bob_phone = signed_in("bob");
  EXPECT_TRUE(alice.take().empty());  // bob was online already
  close(bob_desk);
  EXPECT_TRUE(alice.take().empty());  // still on the phone
  close(bob_phone);
  EXPECT_EQ(alice.take(), (std::vector<json>{{{"type", "FRIEND_OFFLINE"}, {"username", "bob"}}}));
  EXPECT_TRUE(carol.take().empty());
}

TEST_F(FriendsTest, RefusesWhatMakesNoSense) {
  const Client alice = signed_in("alice");
  const Client bob = signed_in("bob");
  const Client carol = signed_in("carol");
  send(alice, {{"type", "SEND_FRIEND_REQUEST"}, {"recipient", "carol"}});
  // alice's outstanding request to carol, used in the refusals below.
  const json to_carol = carol.take().at(0)["id"];
  struct Case {
    const Client* from;
    json request;
    const char* message;
  };
  // Only a request's recipient may accept or reject it: alice sent it and bob is a stranger to it,
  // so both get not found.
  const std::vector<Case> cases = {
      {&alice,
       {{"type", "SEND_FRIEND_REQUEST"}, {"recipient", "alice"}},
       "You cannot add yourself as a friend"},
      {&alice, {{"type", "SEND_FRIEND_REQUEST"}, {"recipient", "nobody"}}, "User not found"},
      {&alice, {{"type", "SEND_FRIEND_REQUEST"}, {"recipient", "carol"}}, "Friend request already sent"},
      {&alice, {{"type", "ACCEPT_FRIEND_REQUEST"}, {"requestId", to_carol}}, "Friend request not found"},
      {&bob, {{"type", "REJECT_FRIEND_REQUEST"}, {"requestId", to_carol}}, "Friend request not found"},
      {&bob, {{"type", "REMOVE_FRIEND"}, {"friendUsername", "alice"}}, "Not friends"},
  };
  for (const Case& c : cases) {
    send(*c.from, c.request);
    EXPECT_EQ(c.from->take(), std::vector<json>{error_frame(c.message)}) << c.request;
  }
  // Asking back accepts.
  send(carol, {{"type", "SEND_FRIEND_REQUEST"}, {"recipient", "alice"}});
  EXPECT_EQ(alice.take(), (std::vector<json>{{{"type", "FRIEND_ADDED"}}}));
  EXPECT_EQ(carol.take(), (std::vector<json>{{{"type", "FRIEND_ADDED"}}}));
  // Removing from either side tells both; bob sees none of it.
  send(carol, {{"type", "REMOVE_FRIEND"}, {"friendUsername", "alice"}});
  EXPECT_EQ(alice.take(), (std::vector<json>{{{"type", "FRIEND_REMOVED"}}}));
  EXPECT_EQ(carol.take(), (std::vector<json>{{{"type", "FRIEND_REMOVED"}}}));
  EXPECT_TRUE(bob.take().empty());
}

class GuildTest : public RelayFixture {
 protected:
  // Returns the single reply, failing the test if anything else came with it.
  json create_guild(const Client& owner, const std::string& name) {
    send(owner, {{"type", "CREATE_GUILD"}, {"name", name}});
    const auto frames = owner.take();
    EXPECT_EQ(frames.size(), 1U);
    return frames.at(0);
  }
};

TEST_F(GuildTest, CreatesAGuildWithAnInviteCodeAndATextChannel) {
  const Client alice = signed_in("alice");
  const json created = create_guild(alice, "Home");
  EXPECT_EQ(created["type"], "GUILD_CREATED");
  const json& guild = created["guild"];
  const std::string id = guild["id"];
  // At least 8 alphanumeric characters, since the next test joins with the id's first 8 as the
  // invite code.
  ASSERT_GE(id.size(), 8U);
  EXPECT_TRUE(
      std::ranges::all_of(id, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }));
  EXPECT_EQ(guild["name"], "Home");
  ASSERT_EQ(guild["channels"].size(), 1U);
  EXPECT_EQ(guild["channels"][0]["name"], "general");
  EXPECT_EQ(guild["channels"][0]["type"], "text");
  EXPECT_TRUE(guild["channels"][0]["position"].is_number());
  // A new guild has no categories key at all and an empty roles list.
  EXPECT_FALSE(guild.contains("categories"));
  EXPECT_EQ(guild["roles"], json::array());

  send(alice, {{"type", "FETCH_GUILD_MEMBERS"}, {"guildId", id}});
  const json members = alice.take().at(0);
  EXPECT_EQ(members["type"], "GUILD_MEMBERS");
  ASSERT_EQ(members["members"].size(), 1U);
  const json& owner = members["members"][0];
  EXPECT_TRUE(owner["user_id"].is_number_integer());
  // Members carry their id under both user_id and userId.
  EXPECT_EQ(owner["userId"], owner["user_id"]);
  EXPECT_EQ(owner["username"], "alice");
  EXPECT_EQ(owner["online"], true);
  EXPECT_EQ(owner["roles"], json::array());
  EXPECT_EQ(owner["role"], "owner");

  // Empty, blank and tab-holding names are refused.
  for (const char* name : {"", "   ", "tab\there"}) {
    send(alice, {{"type", "CREATE_GUILD"}, {"name", name}});
    EXPECT_EQ(alice.take(), std::vector<json>{error_frame("Invalid name")}) << name;
  }
}

TEST_F(GuildTest, JoiningByCodeSendsTheGuildToTheJoiner) {
  const Client alice = signed_in("alice");
  const Client bob = signed_in("bob");
  const Client bob_phone = signed_in("bob");
  const json guild = create_guild(alice, "Home")["guild"];
  const std::string code = guild["id"].get<std::string>().substr(0, 8);
  send(bob, {{"type", "JOIN_GUILD"}, {"inviteCode", code}});
  // The joiner gets the same guild object the creator got, under GUILD_CREATED.
  EXPECT_EQ(bob.take(), (std::vector<json>{{{"type", "GUILD_CREATED"}, {"guild", guild}}}));
  // Only the connection that joined is sent the guild, not bob's other connection.
  EXPECT_TRUE(bob_phone.take().empty());
  EXPECT_EQ(alice.take().at(0)["type"], "MEMBER_JOINED");  // who hears what: member_events_test
  send(bob, {{"type", "JOIN_GUILD"}, {"inviteCode", code}});
  EXPECT_EQ(bob.take(), std::vector<json>{error_frame("Already a member of this guild")});
  send(bob, {{"type", "JOIN_GUILD"}, {"inviteCode", "zzzzzzzz"}});
  EXPECT_EQ(bob.take(), std::vector<json>{error_frame("Invalid invite code")});
  send(bob_phone, {{"type", "FETCH_GUILDS"}});
  // Yet that other connection lists the guild when it asks, since membership belongs to the
  // account.
  EXPECT_EQ(bob_phone.take(), (std::vector<json>{{{"type", "GUILDS_LIST"}, {"guilds", {guild}}}}));
}

TEST_F(GuildTest, FansGuildEventsOutToOnlineMembersOnly) {
  const Client alice = signed_in("alice");
  const Client bob_desk = signed_in("bob");
  const Client bob_phone = signed_in("bob");
  const Client carol = signed_in("carol");
  const json guild = create_guild(alice, "Home")["guild"];
  const std::string id = guild["id"];
  const json channel = guild["channels"][0]["id"];
  // The full guild id works as the invite code, as well as its first 8 characters.
  send(bob_desk, {{"type", "JOIN_GUILD"}, {"inviteCode", id}});
  // Drains the join's frames so later takes hold only what follows.
  bob_desk.take();
  alice.take();

  send(bob_desk,
       {{"type", "SEND_GUILD_MSG"}, {"channelId", channel}, {"content", "hello"}, {"encrypted", false}});
  const auto heard = alice.take();
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_EQ(heard[0]["type"], "NEW_GUILD_MSG");
  EXPECT_EQ(heard[0]["channelId"], channel);
  EXPECT_EQ(heard[0]["message"]["sender"], "bob");
  EXPECT_EQ(heard[0]["message"]["content"], "hello");
  EXPECT_EQ(heard[0]["message"]["timestamp"], 1700000000);
  EXPECT_TRUE(heard[0]["message"]["id"].is_number_integer());
  EXPECT_EQ(bob_phone.take(), heard);  // the sender's other connection hears it too
  // The sending connection itself gets nothing back.
  EXPECT_TRUE(bob_desk.take().empty());
  EXPECT_TRUE(carol.take().empty());

  send(alice, {{"type", "CREATE_CATEGORY"}, {"guildId", id}, {"name", "Games"}});
  const json category = alice.take().at(0);
  EXPECT_EQ(category["type"], "CATEGORY_CREATED");
  EXPECT_EQ(category["category"]["channels"], json::array());
  // Category creation reaches every online member's connection, the creator's included.
  EXPECT_EQ(bob_desk.take(), std::vector<json>{category});
  EXPECT_EQ(bob_phone.take(), std::vector<json>{category});
  send(alice, {{"type", "CREATE_CHANNEL"},
               {"guildId", id},
               {"name", "lobby"},
               {"categoryId", category["category"]["id"]},
               {"channelType", "voice"}});
  const json created = alice.take().at(0);
  EXPECT_EQ(created["type"], "CHANNEL_CREATED");
  EXPECT_EQ(created["guildId"], id);
  EXPECT_EQ(created["channel"]["type"], "voice");
  EXPECT_EQ(created["categoryId"], category["category"]["id"]);
  EXPECT_EQ(bob_desk.take(), std::vector<json>{created});
  EXPECT_EQ(bob_phone.take(), std::vector<json>{created});
  EXPECT_TRUE(carol.take().empty());

  // carol is not a member, so the channel is not found for her even though it exists.
  send(carol, {{"type", "FETCH_CHANNEL_MSGS"}, {"channelId", channel}});
  EXPECT_EQ(carol.take(), std::vector<json>{error_frame("Channel not found")});
  send(bob_phone, {{"type", "FETCH_CHANNEL_MSGS"}, {"channelId", channel.dump()}});  // the id as text
  const json history = bob_phone.take().at(0);
  EXPECT_EQ(history["type"], "CHANNEL_HISTORY");
  // The reply gives channelId in the form the channel was created with, whatever form the request
  // used.
  EXPECT_EQ(history["channelId"], channel);
  EXPECT_EQ(history["messages"], json::array({heard[0]["message"]}));
}

TEST_F(GuildTest, AnnouncesRolesAndMemberRolesToTheGuild) {
  const Client alice = signed_in("alice");
  const Client bob = signed_in("bob");
  const std::string id = create_guild(alice, "Home")["guild"]["id"];
  send(bob, {{"type", "JOIN_GUILD"}, {"inviteCode", id}});
  bob.take();
  send(alice,
       {{"type", "CREATE_ROLE"}, {"guildId", id}, {"name", "Mods"}, {"color", "#99aab5"}, {"hoist", false}});
  const json role = bob.take().at(0)["role"];
  EXPECT_EQ(role["name"], "Mods");
  EXPECT_EQ(role["color"], "#99aab5");
  // hoist false comes back as 0, so the relay keeps hoist as a number.
  EXPECT_EQ(role["hoist"], 0);
  EXPECT_TRUE(role["position"].is_number());
  alice.take();

  send(alice, {{"type", "UPDATE_ROLE"},
               {"guildId", id},
               {"roleId", role["id"]},
               {"name", "Moderators"},
               {"color", "#ff0000"},
               {"hoist", 1},
               {"position", role["position"]}});
  EXPECT_EQ(bob.take().at(0)["role"]["hoist"], 1);
  alice.take();
  // A colour word instead of a hex colour refuses the whole update.
  send(alice, {{"type", "UPDATE_ROLE"},
               {"guildId", id},
               {"roleId", role["id"]},
               {"name", "Bad"},
               {"color", "red"},
               {"hoist", 0}});
  EXPECT_EQ(alice.take(), std::vector<json>{error_frame("Invalid color")});

  send(bob, {{"type", "FETCH_GUILD_MEMBERS"}, {"guildId", id}});
  // Index 1 is bob, after the owner at index 0.
  const json bob_id = bob.take().at(0)["members"][1]["user_id"];
  // The role id is sent as text here, yet the announcement below carries it in its original form.
  send(alice, {{"type", "ADD_MEMBER_ROLE"},
               {"guildId", id},
               {"targetUserId", bob_id},
               {"roleId", role["id"].dump()}});
  const json added = {
      {"type", "MEMBER_ROLE_ADDED"}, {"guildId", id}, {"userId", bob_id}, {"roleId", role["id"]}};
  EXPECT_EQ(alice.take(), std::vector<json>{added});
  EXPECT_EQ(bob.take(), std::vector<json>{added});
  send(bob, {{"type", "FETCH_GUILD_MEMBERS"}, {"guildId", id}});
  EXPECT_EQ(bob.take().at(0)["members"][1]["roles"], json::array({role["id"]}));

  send(alice, {{"type", "DELETE_ROLE"}, {"guildId", id}, {"roleId", role["id"]}});
  EXPECT_EQ(bob.take(),
            (std::vector<json>{{{"type", "ROLE_DELETED"}, {"guildId", id}, {"roleId", role["id"]}}}));
  send(alice,
       {{"type", "REMOVE_MEMBER_ROLE"}, {"guildId", id}, {"targetUserId", bob_id}, {"roleId", role["id"]}});
  // back() because alice's queue also holds the deletion announcement; the deleted role can no
  // longer be removed from bob.
  EXPECT_EQ(alice.take().back(), error_frame("Role not found"));
}

TEST_F(RelayTest, SendsNothingBeforeTheBatchIsFlushedAndClosesAllOnShutdown) {
  const Client alice = signed_in("alice");
  const Client bob = signed_in("bob");
  // Received but not flushed, so the delivery is held in the batch.
  relay_.receive(bob.id, decode_request(R"({"type":"SEND_MSG","recipient":"alice","content":"wait"})"));
  EXPECT_TRUE(alice.take().empty());
  // Shutdown sends the held batch before closing every connection with going_away.
  relay_.shutdown();
  EXPECT_EQ(alice.take().size(), 1U);
  EXPECT_EQ(alice.connection->closed_with(), CloseCode::going_away);
  EXPECT_EQ(bob.connection->closed_with(), CloseCode::going_away);
}

TEST_F(RelayTest, NeverLogsPasswordsKeysOrMessages) {
  const Client client = connect();
  send(client, {{"type", "REGISTER"},
                {"username", "alice"},
                {"password", "SECRET-PASSWORD"},
                {"publicKey", "SECRET-PUBLIC"},
                {"encryptedPrivateKey", "SECRET-WRAPPED"},
                {"keyNonce", "SECRET-NONCE"}});
  send(client, {{"type", "LOGIN"}, {"username", "alice"}, {"password", "SECRET-WRONG"}});
  send(client, {{"type", "LOGIN"}, {"username", "alice"}, {"password", "SECRET-PASSWORD"}});
  send(client,
       {{"type", "SEND_MSG"}, {"recipient", "alice"}, {"content", "SECRET-CONTENT"}, {"nonce", "SECRET-N"}});
  relay_.close(client.id);
  // The log must hold lines, so the check below cannot pass on an empty log.
  ASSERT_FALSE(log_.lines.empty());
  for (const std::string& line : log_.lines) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

// A delivered message is in the database file, visible to any other reader of it.
struct WithDirectory {
  // Its base is listed before RelayFixture, so the directory exists before the store opens a file
  // in it and is removed only after the store is gone.
  test_support::TempDir directory;
};
class DurableRelayTest : public WithDirectory, public RelayFixture {
 protected:
  DurableRelayTest() : RelayFixture(directory.file("relay.db")) {}
};

TEST_F(DurableRelayTest, WhatWasDeliveredIsCommitted) {
  const Client alice = signed_in("alice");
  const Client bob = signed_in("bob");
  send(bob, {{"type", "SEND_MSG"}, {"recipient", "alice"}, {"content", "kept"}});
  ASSERT_EQ(alice.take().size(), 1U);
  // A second, separate connection to the file, opened while the relay's store is still open, must
  // already see the message.
  SqliteDatabase reader(directory.file("relay.db"));
  auto query = reader.query("SELECT content FROM direct_messages");
  ASSERT_TRUE(query.step());
  EXPECT_EQ(query.text(0), "kept");
}

}  // namespace
}  // namespace velto::relay
