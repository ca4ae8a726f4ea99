/*
 * Links a web view's "veltoCredentials" script message handler to serve_credential_request.
 * bridge_credentials records the store on the view, starts bundle tracking, registers the handler
 * with replies, and connects on_message with the view as data. Each message gets a PendingReply
 * that holds its own references to WebKit's reply and the script context. The answer can therefore
 * come after the handler has returned, when the store finishes.
 */
#include "credential_bridge.hpp"

#include <memory>
#include <string>
#include <string_view>

#include "bundle_pages.hpp"
#include "credential_service.hpp"
#include "gobject_ptr.hpp"

namespace velto {
namespace {

constexpr const char* store_key = "velto-credential-store";

// One request's answer through WebKit's script message reply.
class PendingReply final : public CredentialReply {
 public:
  // Taking references lets the reply outlive the signal emission. ReplyUnref and GObjectPtr
  // release them when the last owner lets go.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  // Success without data resolves to undefined. JSON results are turned into a value in the
  // message's own script context.
  void succeed() override { send(GObjectPtr<JSCValue>(jsc_value_new_undefined(context_.get()))); }
  void succeed_with_json(const std::string& json) override {
    send(GObjectPtr<JSCValue>(jsc_value_new_from_json(context_.get(), json.c_str())));
  }
  void fail(const std::string& message) override {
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

gboolean on_message(WebKitUserContentManager* /*content*/, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer user_data) {
  auto* view = WEBKIT_WEB_VIEW(user_data);
  // The store pointer was set by bridge_credentials before this handler was connected.
  auto& store = *static_cast<CredentialStore*>(g_object_get_data(G_OBJECT(view), store_key));
  JSCContext* context = jsc_value_get_context(message);
  // The reply is shared because the store's callbacks keep it until they answer.
  const auto answer = std::make_shared<PendingReply>(reply, context);
  if (!shows_bundle(view)) {
    answer->fail("the credential store serves only the application's own pages");
    // Returning TRUE tells WebKit this handler takes care of the reply, which was just given.
    return TRUE;
  }
  // jsc_value_to_json returns null for values JSON cannot express. The "" passed on in that case
  // is refused as "not a credential request".
  const GCharPtr json(jsc_value_to_json(message, 0));
  jsc_context_clear_exception(context);  // what cannot be written as JSON (undefined, a function) throws
  serve_credential_request(store, json ? json.get() : "", answer);
  return TRUE;
}

}  // namespace

void bridge_credentials(WebKitWebView* view, CredentialStore& store) {
  track_bundle_pages(view);
  // Plain set_data, with no destroy function: the view does not own the store.
  g_object_set_data(G_OBJECT(view), store_key, &store);

  const std::string name(credential_handler_name);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, name.c_str(), nullptr);
  // Tied to the view, so no message reaches a bridge that is gone.
  g_signal_connect_object(content, ("script-message-with-reply-received::" + name).c_str(),
                          G_CALLBACK(on_message), view, G_CONNECT_DEFAULT);
}

}  // namespace velto
