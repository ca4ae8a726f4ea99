#pragma once
// The credential seam: the user's protected store for a few named secrets (the system keyring).
// Calls return at once; each answer arrives later on the main loop, exactly once.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

// What one operation came to. `error` says why it failed and never holds a secret; `value` is the
// loaded secret, absent when none is stored (and for stores and clears).
struct CredentialOutcome {
  std::optional<std::string> value{};
  std::optional<std::string> error{};
};

using CredentialCallback = std::function<void(CredentialOutcome)>;

// Operations take effect in the order they were asked for, so a store followed at once by a clear
// of the same name leaves nothing behind.
class CredentialStore {
 public:
  CredentialStore() = default;
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;
  CredentialStore(CredentialStore&&) = delete;
  CredentialStore& operator=(CredentialStore&&) = delete;
  virtual ~CredentialStore() = default;

  virtual void load(std::string_view name, CredentialCallback done) = 0;
  virtual void store(std::string_view name, std::string_view value, CredentialCallback done) = 0;
  virtual void clear(std::string_view name, CredentialCallback done) = 0;
};

struct CredentialStoreOptions {
  std::string_view app_id;        // files the items under the application (a keyring's schema)
  std::string_view display_name;  // begins each item's label, which keyring managers show
  // An operation left unanswered this long (a locked keyring waiting on its prompt, a service that
  // hangs) is cancelled and fails.
  std::chrono::milliseconds timeout;
};

// The store of the platform the host was built for; its backend is chosen at link time. Needs the
// window system's main loop running on the calling thread for its answers.
std::unique_ptr<CredentialStore> open_platform_credential_store(const CredentialStoreOptions& options);

}  // namespace velto
