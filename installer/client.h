// The Firebird client library as vexal-db uses it: loaded at run time from
// the engine that scripts/fbenv.sh found (another engine's client cannot
// open this engine's database files embedded), one attachment, one
// transaction at a time, statements executed one by one so that each
// one's outcome and the commit's are known.
#pragma once

#include <ibase.h>

#include <atomic>
#include <string>
#include <vector>

namespace vexal_db {

// What the engine said about a call that failed.
struct EngineError {
  std::vector<std::string> lines;   // its messages, as fb_interpret words them
  std::vector<ISC_STATUS> codes;    // the error codes of the status vector
  std::vector<ISC_STATUS> os_errors;  // operating-system error numbers in it
  bool has(ISC_STATUS code) const;
  bool mentions(const std::string& text) const;
  std::string first() const { return lines.empty() ? std::string("(no message)") : lines.front(); }
  std::string text() const;
};

// Error codes vexal-db tells apart (the engine's iberror.h values, stable
// across versions).
namespace code {
constexpr ISC_STATUS bad_db_format = 335544323L;
constexpr ISC_STATUS io_error = 335544344L;
constexpr ISC_STATUS no_priv = 335544352L;
constexpr ISC_STATUS unavailable = 335544375L;
constexpr ISC_STATUS wrong_ods = 335544379L;
constexpr ISC_STATUS login = 335544472L;
constexpr ISC_STATUS network_error = 335544721L;
constexpr ISC_STATUS read_only_database = 335544765L;
constexpr ISC_STATUS cancelled = 335544794L;
constexpr ISC_STATUS dyn_no_priv = 335545094L;  // "There is no privilege for this operation"
constexpr ISC_STATUS deadlock = 335544336L;
constexpr ISC_STATUS lock_conflict = 335544345L;
constexpr ISC_STATUS update_conflict = 335544451L;
constexpr ISC_STATUS lock_timeout = 335544510L;
constexpr ISC_STATUS conn_lost = 335544648L;
constexpr ISC_STATUS net_read_err = 335544726L;
constexpr ISC_STATUS net_write_err = 335544727L;
}  // namespace code

class Client;

class Connection {
 public:
  explicit Connection(const Client& client) : api_(client) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool attach(const std::string& database, const std::string& user, const std::string* password, EngineError& err);
  void detach();
  bool attached() const { return db_ != 0; }
  int dialect() const { return dialect_; }

  bool begin(bool read_only, EngineError& err);
  bool commit(EngineError& err);
  void rollback();
  bool in_transaction() const { return tr_ != 0; }

  bool execute(const std::string& sql, EngineError& err);
  // A query of one column: every row's value as text (a NULL as an empty
  // string, and noted in *nulls when given).
  bool query(const std::string& sql, std::vector<std::string>& rows, EngineError& err);
  // Only the parse: whether the engine accepts the statement's text.
  bool prepare(const std::string& sql, EngineError& err);

  // From another thread: asks the engine to stop the statement running now.
  void cancel();

 private:
  const Client& api_;
  std::atomic<isc_db_handle> db_{0};
  isc_tr_handle tr_ = 0;
  int dialect_ = 3;
};

class Client {
 public:
  // Loads the client library (a path, or a name the dynamic linker looks
  // up); on failure, why in `why`.
  bool load(const std::string& library, std::string& why);

  // The library's entry points (those vexal-db calls).
  void* handle_ = nullptr;
  decltype(&isc_attach_database) attach = nullptr;
  decltype(&isc_detach_database) detach = nullptr;
  decltype(&isc_start_transaction) start = nullptr;
  decltype(&isc_commit_transaction) commit = nullptr;
  decltype(&isc_rollback_transaction) rollback = nullptr;
  decltype(&isc_dsql_execute_immediate) execute_immediate = nullptr;
  decltype(&isc_dsql_allocate_statement) allocate = nullptr;
  decltype(&isc_dsql_prepare) prepare = nullptr;
  decltype(&isc_dsql_execute) execute = nullptr;
  decltype(&isc_dsql_fetch) fetch = nullptr;
  decltype(&isc_dsql_free_statement) free_statement = nullptr;
  decltype(&isc_database_info) database_info = nullptr;
  decltype(&isc_vax_integer) vax_integer = nullptr;
  decltype(&fb_interpret) interpret = nullptr;
  decltype(&fb_cancel_operation) cancel = nullptr;
  void fill(const ISC_STATUS* status, EngineError& err) const;
};

}  // namespace vexal_db
