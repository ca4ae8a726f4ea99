#pragma once
// What the host does with a page's credential request, whatever carries it: the request is checked,
// carried out on the store, and answered once. A platform's bridge only moves messages and replies.
#include <memory>
#include <string>
#include <string_view>

#include "credential_store.hpp"

namespace velto {

// The answer to one page request; the bridge that received the request implements it.
class CredentialReply {
 public:
  CredentialReply() = default;
  CredentialReply(const CredentialReply&) = delete;
  CredentialReply& operator=(const CredentialReply&) = delete;
  CredentialReply(CredentialReply&&) = delete;
  CredentialReply& operator=(CredentialReply&&) = delete;
  virtual ~CredentialReply() = default;

  virtual void succeed() = 0;
  virtual void succeed_with_json(const std::string& json) = 0;
  virtual void fail(const std::string& message) = 0;
};

// `message` is the page's request as JSON text. A load answers with an object of the stored secrets
// (absent names left out) or the first failure; a change answers with nothing or its failure.
void serve_credential_request(CredentialStore& store, std::string_view message,
                              const std::shared_ptr<CredentialReply>& reply);

}  // namespace velto
