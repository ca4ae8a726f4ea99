/*
 * Carries out a checked credential request on a CredentialStore and answers it through the shared
 * CredentialReply. serve_credential_request parses the message, then std::visit picks the handler.
 * A load starts one store.load per secret name and gathers the answers; set and remove pass the
 * store's outcome on through answer_change; a refusal fails at once. Every store callback holds
 * the reply by shared_ptr, so the reply stays alive until the store answers.
 */
#include "credential_service.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>
#include <variant>

#include "credential_request.hpp"

namespace velto {
namespace {

using Reply = std::shared_ptr<CredentialReply>;

// The first error answers the page, and the failed flag makes later callbacks do nothing. An
// outcome with neither value nor error just leaves its name out. For example, a stored secretKey
// and an absent autoLoginPassword give {"secretKey":"..."}.
void load_secrets(CredentialStore& store, const Reply& reply) {
  struct Loading {
    Reply reply;
    nlohmann::json loaded = nlohmann::json::object();
    std::size_t waiting = secret_names.size();
    bool failed = false;
  };
  // The state lives on the heap, shared by both callbacks, so it outlives this function if the
  // store answers later.
  auto loading = std::make_shared<Loading>(Loading{.reply = reply});
  for (const std::string_view name : secret_names) {
    store.load(name, [loading, name](CredentialOutcome outcome) {
      if (loading->failed) return;
      if (outcome.error) {
        loading->failed = true;
        loading->reply->fail(*outcome.error);
        return;
      }
      if (outcome.value) loading->loaded[std::string(name)] = std::move(*outcome.value);
      // waiting starts at 2 and reaches 0 only after every name has answered without error.
      if (--loading->waiting == 0) {
        // Only text the bridge stored is there; should another program have filed bytes that are not
        // UTF-8 under this schema, the page gets them with replacement characters.
        loading->reply->succeed_with_json(
            loading->loaded.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      }
    });
  }
}

// Wraps a set or remove so the single outcome becomes either a failure message or an empty
// success.
CredentialCallback answer_change(Reply reply) {
  return [reply = std::move(reply)](const CredentialOutcome& outcome) {
    if (outcome.error) {
      reply->fail(*outcome.error);
    } else {
      reply->succeed();
    }
  };
}

// Merges the lambdas below into one callable for std::visit. The deduction guide lets
// Overloaded{...} infer the lambda types.
template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

void serve_credential_request(CredentialStore& store, std::string_view message, const Reply& reply) {
  std::visit(Overloaded{
                 [&](const LoadSecrets&) { load_secrets(store, reply); },
                 [&](const StoreSecret& set) { store.store(set.name, set.value, answer_change(reply)); },
                 [&](const RemoveSecret& remove) { store.clear(remove.name, answer_change(reply)); },
                 [&](const RefusedRequest& refused) { reply->fail(refused.reason); },
             },
             parse_credential_request(message));
}

}  // namespace velto
