#include "store/pg_connection.hpp"

#include <array>

#include "store/pg_url.hpp"
#include "store/store_error.hpp"

namespace velto::relay {
namespace {

constexpr int binary_results = 1;

// libpq's messages end in a line break.
std::string trimmed_message(const char* message) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

PgConnection::PgConnection(const std::string& url, const StatementTimer* timer)
    : url_(url), server_(describe_store_url(url)), timer_(timer) {
  char* error = nullptr;
  if (PQconninfoOption* parsed = PQconninfoParse(url.c_str(), &error)) {
    PQconninfoFree(parsed);
  } else {
    PQfreemem(error);  // it may quote the URL, password and all
    throw StoreError(
        "the store is not a readable PostgreSQL URL "
        "(postgresql://[USER[:PASSWORD]@]HOST[:PORT]/DATABASE[?PARAM=VALUE&...])");
  }
  // Defaults the URL may override. A server that stops answering (gone from the network, not
  // restarted) fails the call within about a minute instead of holding the relay's thread for good;
  // the server lists these connections by name.
  const std::array<const char*, 8> keywords = {
      "connect_timeout",  "tcp_user_timeout", "keepalives_idle", "keepalives_interval",
      "keepalives_count", "application_name", "dbname",          nullptr};
  const std::array<const char*, 8> values = {"10", "30000",       "30",        "10",
                                             "3",  "velto-relay", url.c_str(), nullptr};
  conn_.reset(PQconnectdbParams(keywords.data(), values.data(), /*expand_dbname=*/1));
  if (!conn_) throw StoreError("cannot connect to PostgreSQL at " + server_ + ": out of memory");
  if (PQstatus(conn_.get()) != CONNECTION_OK) {
    throw StoreError("cannot connect to PostgreSQL at " + server_ + ": " +
                     without_password(trimmed_message(PQerrorMessage(conn_.get())), url_));
  }
  // Notices (such as "there is no transaction in progress") are not errors; the relay logs none.
  PQsetNoticeProcessor(
      conn_.get(), [](void* /*unused*/, const char* /*message*/) {}, nullptr);
}

bool PgConnection::in_transaction() const {
  const PGTransactionStatusType status = PQtransactionStatus(conn_.get());
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

void PgConnection::execute(const std::string& sql) {
  const auto start = std::chrono::steady_clock::now();
  PGresult* result = PQexec(conn_.get(), sql.c_str());
  timed(start);
  // What the last statement returned, if it was a query, is not wanted here.
  if (PQresultStatus(result) == PGRES_TUPLES_OK) {
    PQclear(result);
    return;
  }
  checked(result, PGRES_COMMAND_OK);
}

PgResult PgConnection::run(std::string_view sql, const PgParams& params) {
  auto statement = statements_.find(sql);
  if (statement == statements_.end()) {
    std::string name = "velto_" + std::to_string(statements_.size());
    const std::string text(sql);
    checked(PQprepare(conn_.get(), name.c_str(), text.c_str(), 0, nullptr), PGRES_COMMAND_OK);
    statement = statements_.emplace(text, std::move(name)).first;
  }
  const auto pointers = params.pointers();
  const auto lengths = params.lengths();
  const auto formats = params.formats();
  const auto start = std::chrono::steady_clock::now();
  PGresult* result = PQexecPrepared(conn_.get(), statement->second.c_str(), params.size(), pointers.data(),
                                    lengths.data(), formats.data(), binary_results);
  timed(start);
  if (PQresultStatus(result) == PGRES_TUPLES_OK) return PgResult(result);
  return checked(result, PGRES_COMMAND_OK);
}

void PgConnection::copy_in(
    const std::string& sql,
    const std::function<void(const std::function<void(std::string_view)>& send)>& produce) {
  checked(PQexec(conn_.get(), sql.c_str()), PGRES_COPY_IN);
  std::string sent_error;
  try {
    produce([this](std::string_view chunk) {
      if (PQputCopyData(conn_.get(), chunk.data(), static_cast<int>(chunk.size())) != 1) {
        fail("COPY failed");
      }
    });
  } catch (const std::exception& failure) {
    // The server must hear that the copy ends, here with an error, before the connection is usable.
    sent_error = failure.what();
  }
  if (PQputCopyEnd(conn_.get(), sent_error.empty() ? nullptr : sent_error.c_str()) != 1) fail("COPY failed");
  PGresult* outcome = PQgetResult(conn_.get());
  while (PGresult* rest = PQgetResult(conn_.get())) PQclear(rest);  // the connection is ready again
  checked(outcome, PGRES_COMMAND_OK);
  if (!sent_error.empty()) throw StoreError(sent_error);
}

void PgConnection::timed(std::chrono::steady_clock::time_point start) const {
  if (timer_ != nullptr && *timer_) (*timer_)(std::chrono::steady_clock::now() - start);
}

PgResult PgConnection::checked(PGresult* result, ExecStatusType expected) {
  PgResult owned(result);  // cleared whatever happens
  if (result == nullptr) fail("no answer");
  if (PQresultStatus(result) != expected) {
    std::string message = trimmed_message(PQresultErrorMessage(result));
    if (message.empty()) message = PQresStatus(PQresultStatus(result));
    fail(message);
  }
  return owned;
}

void PgConnection::fail(const std::string& what) {
  throw StoreError("PostgreSQL at " + server_ + (broken() ? " (connection lost): " : ": ") +
                   without_password(what, url_));
}

}  // namespace velto::relay
