#include "credential_bridge.hpp"

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "bundle_pages.hpp"
#include "credential_request.hpp"
#include "gobject_ptr.hpp"

namespace velto {
namespace {

constexpr const char* store_key = "velto-credential-store";

// One request's answer, given once whenever the store is done.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  void succeed() { send(GObjectPtr<JSCValue>(jsc_value_new_undefined(context_.get()))); }
  void succeed_with_json(const std::string& json) {
    send(GObjectPtr<JSCValue>(jsc_value_new_from_json(context_.get(), json.c_str())));
  }
  void fail(const std::string& message) {
    webkit_script_message_reply_return_error_message(reply_.get(), message.c_str());
  }

 private:
  struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
  };

  void send(const GObjectPtr<JSCValue>& value) {
    webkit_script_message_reply_return_value(reply_.get(), value.get());
  }

  std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> reply_;
  GObjectPtr<JSCContext> context_;
};
using Reply = std::shared_ptr<PendingReply>;

// Answers with an object holding each stored secret, or with the first failure.
void load_secrets(CredentialStore& store, const Reply& reply) {
  struct Loading {
    Reply reply;
    nlohmann::json loaded = nlohmann::json::object();
    std::size_t waiting = secret_names.size();
    bool failed = false;
  };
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
      if (--loading->waiting == 0) {
        // Only text the bridge stored is there; should another program have filed bytes that are not
        // UTF-8 under this schema, the page gets them with replacement characters.
        loading->reply->succeed_with_json(
            loading->loaded.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      }
    });
  }
}

CredentialCallback answer_change(Reply reply) {
  return [reply = std::move(reply)](const CredentialOutcome& outcome) {
    if (outcome.error) {
      reply->fail(*outcome.error);
    } else {
      reply->succeed();
    }
  };
}

template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

void serve(CredentialStore& store, CredentialRequest request, const Reply& reply) {
  std::visit(Overloaded{
                 [&](const LoadSecrets&) { load_secrets(store, reply); },
                 [&](const StoreSecret& set) { store.store(set.name, set.value, answer_change(reply)); },
                 [&](const RemoveSecret& remove) { store.clear(remove.name, answer_change(reply)); },
                 [&](const RefusedRequest& refused) { reply->fail(refused.reason); },
             },
             request);
}

gboolean on_message(WebKitUserContentManager* /*content*/, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer user_data) {
  auto* view = WEBKIT_WEB_VIEW(user_data);
  auto& store = *static_cast<CredentialStore*>(g_object_get_data(G_OBJECT(view), store_key));
  JSCContext* context = jsc_value_get_context(message);
  const auto answer = std::make_shared<PendingReply>(reply, context);
  if (!shows_bundle(view)) {
    answer->fail("the credential store serves only the application's own pages");
    return TRUE;
  }
  const GCharPtr json(jsc_value_to_json(message, 0));
  jsc_context_clear_exception(context);  // what cannot be written as JSON (undefined, a function) throws
  serve(store, parse_credential_request(json ? json.get() : ""), answer);
  return TRUE;
}

}  // namespace

void bridge_credentials(WebKitWebView* view, CredentialStore& store) {
  track_bundle_pages(view);
  g_object_set_data(G_OBJECT(view), store_key, &store);

  const std::string name(credential_handler_name);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, name.c_str(), nullptr);
  // Tied to the view, so no message reaches a bridge that is gone.
  g_signal_connect_object(content, ("script-message-with-reply-received::" + name).c_str(),
                          G_CALLBACK(on_message), view, G_CONNECT_DEFAULT);
}

}  // namespace velto
