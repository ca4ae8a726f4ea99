// The Linux credential store: the Secret Service (GNOME Keyring, KWallet...) through libsecret.
// Secrets go to the service's default collection, one item per name, told apart by the attribute
// "name". Answers come on the GLib main loop of the calling thread.
#include <libsecret/secret.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "credential_store.hpp"

namespace velto {
namespace {

using Schema = std::shared_ptr<SecretSchema>;
// Secrets travel as SecretValues, held in the library's non-pageable memory, with their exact length.
using Secret = std::shared_ptr<SecretValue>;
using Cancellable = std::unique_ptr<GCancellable, decltype(&g_object_unref)>;

std::optional<std::string> take_error(GError* error) {
  if (error == nullptr) return std::nullopt;
  std::string message = error->message;
  g_error_free(error);
  return message;
}

class Operation;

// One asynchronous libsecret call of an operation. `start` must report to `callback` with `data`
// exactly once, however the call ends; `finish` reads the result (also for a call given up on, to
// release it) and then answers the operation or runs its next call.
struct Call {
  std::function<void(GCancellable*, GAsyncReadyCallback callback, gpointer data)> start;
  std::function<void(GAsyncResult*, Operation&)> finish;
};

class CallQueue;

// One operation from its first call to its one answer: the outcome of its last call, a failure on
// the way, or the timeout, whichever comes first. The pending call and the timer both hold it.
class Operation : public std::enable_shared_from_this<Operation> {
 public:
  Operation(std::shared_ptr<CallQueue> queue, CredentialCallback done)
      : queue_(std::move(queue)), done_(std::move(done)) {}

  void run(Call call) {
    if (!done_) return;  // already answered: the timeout came first
    finish_ = std::move(call.finish);
    call.start(cancellable_.get(), on_call_done, std::make_unique<Ref>(shared_from_this()).release());
  }

  void answer(CredentialOutcome outcome);

  void start_timer(std::chrono::milliseconds timeout) {
    timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(timeout.count()), on_timeout,
                                std::make_unique<Ref>(shared_from_this()).release(), release);
    timeout_ = timeout;
  }

 private:
  using Ref = std::shared_ptr<Operation>;

  static void release(gpointer data) { const std::unique_ptr<Ref> owner(static_cast<Ref*>(data)); }

  static void on_call_done(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Ref> owner(static_cast<Ref*>(data));
    Operation& operation = **owner;
    std::exchange(operation.finish_, nullptr)(result, operation);
  }

  static gboolean on_timeout(gpointer data) {
    Operation& operation = **static_cast<Ref*>(data);
    operation.timer_ = 0;
    g_cancellable_cancel(operation.cancellable_.get());
    operation.answer({.error = "the credential service did not answer within " +
                               std::to_string(operation.timeout_.count()) + " ms"});
    return G_SOURCE_REMOVE;
  }

  std::shared_ptr<CallQueue> queue_;
  CredentialCallback done_;
  std::function<void(GAsyncResult*, Operation&)> finish_;
  Cancellable cancellable_{g_cancellable_new(), &g_object_unref};
  std::chrono::milliseconds timeout_{};
  guint timer_ = 0;
};

// Runs operations one at a time, in the order they were pushed.
class CallQueue : public std::enable_shared_from_this<CallQueue> {
 public:
  explicit CallQueue(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  void push(Call first, CredentialCallback done) {
    waiting_.push_back({std::move(first), std::move(done)});
    start_next();
  }

  void finished() {
    busy_ = false;
    start_next();
  }

 private:
  struct Waiting {
    Call first;
    CredentialCallback done;
  };

  void start_next() {
    if (busy_ || waiting_.empty()) return;
    busy_ = true;
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    auto operation = std::make_shared<Operation>(shared_from_this(), std::move(next.done));
    operation->start_timer(timeout_);
    operation->run(std::move(next.first));
  }

  std::chrono::milliseconds timeout_;
  std::deque<Waiting> waiting_;
  bool busy_ = false;
};

void Operation::answer(CredentialOutcome outcome) {
  if (!done_) return;
  const CredentialCallback done = std::exchange(done_, nullptr);
  if (timer_ != 0) g_source_remove(std::exchange(timer_, 0));
  done(std::move(outcome));
  queue_->finished();
}

// A locked keyring hides its items: lookups find nothing and clears remove nothing, both without
// an error. So every operation first makes sure the default collection is open, then runs `next`.
Call after_unlock_check(Call next) {
  return {
      .start =
          [](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_collection_for_alias(nullptr, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                        cancellable, callback, data);
          },
      .finish =
          [next = std::move(next)](GAsyncResult* result, Operation& operation) {
            GError* error = nullptr;
            const std::unique_ptr<SecretCollection, decltype(&g_object_unref)> collection(
                secret_collection_for_alias_finish(result, &error), &g_object_unref);
            if (std::optional<std::string> failure = take_error(error)) {
              operation.answer({.error = std::move(failure)});
            } else if (collection && secret_collection_get_locked(collection.get())) {
              operation.answer({.error = "the keyring is locked"});
            } else {
              operation.run(next);  // no default collection yet: nothing stored, and a store makes one
            }
          },
  };
}

void finish_change(gboolean (*finish)(GAsyncResult*, GError**), GAsyncResult* result, Operation& operation) {
  GError* error = nullptr;
  finish(result, &error);  // FALSE without an error: a clear found nothing to remove, which is fine
  operation.answer({.error = take_error(error)});
}

class SecretServiceStore final : public CredentialStore {
 public:
  explicit SecretServiceStore(const CredentialStoreOptions& options)
      : schema_(secret_schema_new(std::string(options.app_id).c_str(), SECRET_SCHEMA_NONE, "name",
                                  SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr),
                secret_schema_unref),
        display_name_(options.display_name),
        operations_(std::make_shared<CallQueue>(options.timeout)) {}

  void load(std::string_view name, CredentialCallback done) override {
    Call lookup{
        .start =
            [schema = schema_, name = std::string(name)](GCancellable* cancellable,
                                                         GAsyncReadyCallback callback, gpointer data) {
              secret_password_lookup(schema.get(), cancellable, callback, data, "name", name.c_str(),
                                     nullptr);
            },
        .finish =
            [](GAsyncResult* result, Operation& operation) {
              GError* error = nullptr;
              const std::unique_ptr<SecretValue, decltype(&secret_value_unref)> found(
                  secret_password_lookup_binary_finish(result, &error), &secret_value_unref);
              CredentialOutcome outcome{.error = take_error(error)};
              if (found) {
                gsize length = 0;
                const gchar* bytes = secret_value_get(found.get(), &length);
                outcome.value.emplace(bytes, length);
              }
              operation.answer(std::move(outcome));
            },
    };
    operations_->push(after_unlock_check(std::move(lookup)), std::move(done));
  }

  void store(std::string_view name, std::string_view value, CredentialCallback done) override {
    Call store{
        .start =
            [schema = schema_, label = display_name_ + " " + std::string(name), name = std::string(name),
             secret = Secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"),
                             &secret_value_unref)](GCancellable* cancellable, GAsyncReadyCallback callback,
                                                   gpointer data) {
              secret_password_store_binary(schema.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                           secret.get(), cancellable, callback, data, "name", name.c_str(),
                                           nullptr);
            },
        .finish =
            [](GAsyncResult* result, Operation& operation) {
              finish_change(secret_password_store_finish, result, operation);
            },
    };
    operations_->push(after_unlock_check(std::move(store)), std::move(done));
  }

  void clear(std::string_view name, CredentialCallback done) override {
    Call clear{
        .start =
            [schema = schema_, name = std::string(name)](GCancellable* cancellable,
                                                         GAsyncReadyCallback callback, gpointer data) {
              secret_password_clear(schema.get(), cancellable, callback, data, "name", name.c_str(), nullptr);
            },
        .finish =
            [](GAsyncResult* result, Operation& operation) {
              finish_change(secret_password_clear_finish, result, operation);
            },
    };
    operations_->push(after_unlock_check(std::move(clear)), std::move(done));
  }

 private:
  Schema schema_;
  std::string display_name_;
  std::shared_ptr<CallQueue> operations_;
};

}  // namespace

std::unique_ptr<CredentialStore> open_platform_credential_store(const CredentialStoreOptions& options) {
  return std::make_unique<SecretServiceStore>(options);
}

}  // namespace velto
