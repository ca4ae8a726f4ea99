#pragma once
// The Linux credential store: the Secret Service (GNOME Keyring, KWallet...) through libsecret.
#include <chrono>
#include <memory>
#include <string_view>

#include "credential_store.hpp"

namespace velto {

struct SecretServiceOptions {
  std::string_view app_id;        // names the schema the items are filed under
  std::string_view display_name;  // begins each item's label, which keyring managers show
  // An operation left unanswered this long (a locked keyring waiting on its prompt, a service that
  // hangs) is cancelled and fails.
  std::chrono::milliseconds timeout;
};

// Secrets go to the service's default collection, one item per name, told apart by the attribute
// "name". Needs a running GLib main loop on the calling thread for its answers.
std::unique_ptr<CredentialStore> open_secret_service_store(const SecretServiceOptions& options);

}  // namespace velto
