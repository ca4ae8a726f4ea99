#pragma once
#include <libpq-fe.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "store/pg_params.hpp"
#include "store/pg_result.hpp"
#include "store/statement_timer.hpp"

namespace velto::relay {

// One connection to PostgreSQL with its prepared statements, used by one thread at a time.
// Every failure is a StoreError naming the server by host, port and database, never by the URL.
class PgConnection {
 public:
  // `timer`, when given, must outlive the connection.
  explicit PgConnection(const std::string& url, const StatementTimer* timer = nullptr);
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;
  PgConnection(PgConnection&&) = delete;
  PgConnection& operator=(PgConnection&&) = delete;
  ~PgConnection() = default;

  void execute(const std::string& sql);  // one or more statements, no parameters
  // Prepares `sql` on first use, then runs it with `values` bound to $1, $2, ...
  template <class... Values>
  PgResult query(std::string_view sql, const Values&... values) {
    return run(sql, PgParams(values...));
  }
  // COPY ... FROM STDIN: `produce` hands each chunk of data to `send`, in the format the statement names.
  void copy_in(const std::string& sql,
               const std::function<void(const std::function<void(std::string_view)>& send)>& produce);

  [[nodiscard]] bool broken() const { return PQstatus(conn_.get()) != CONNECTION_OK; }
  [[nodiscard]] bool idle() const { return PQtransactionStatus(conn_.get()) == PQTRANS_IDLE; }
  [[nodiscard]] bool in_transaction() const;
  [[nodiscard]] const std::string& server() const { return server_; }

 private:
  PgResult run(std::string_view sql, const PgParams& params);
  PgResult checked(PGresult* result, ExecStatusType expected);
  // Tells the timer how long a statement started then took.
  void timed(std::chrono::steady_clock::time_point start) const;
  [[noreturn]] void fail(const std::string& what);

  struct Finish {
    void operator()(PGconn* conn) const { PQfinish(conn); }
  };
  std::string url_;     // kept only to mask its password in libpq's messages
  std::string server_;  // host:port/database
  std::unique_ptr<PGconn, Finish> conn_;
  std::map<std::string, std::string, std::less<>> statements_;  // SQL text to statement name
  const StatementTimer* timer_;
};

}  // namespace velto::relay
