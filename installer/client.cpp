/*
 * Runs SQL on a Firebird database through function pointers looked up in the client library at run
 * time. Client::load has to succeed before a Connection is used; then attach opens the database,
 * begin starts a transaction, execute, query and prepare work inside it, and commit or rollback
 * ends it. The Connection keeps the database handle, the transaction handle and the dialect
 * between these calls. When one of them fails, Client::fill turns the engine's status vector into
 * the caller's EngineError, while rollback, detach and cancel drop it.
 */
#include "client.h"

#include <dlfcn.h>

#include <cstring>
#include <memory>

namespace vexal_db {

// One failure can carry several codes, so the match may be at any position, not just the first.
bool EngineError::has(ISC_STATUS c) const {
  for (ISC_STATUS x : codes)
    if (x == c) return true;
  return false;
}

// The match is case-sensitive and within one line: a text that runs over two messages is not
// found.
bool EngineError::mentions(const std::string& t) const {
  for (const std::string& l : lines)
    if (l.find(t) != std::string::npos) return true;
  return false;
}

std::string EngineError::text() const {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

namespace {
template <typename F>
bool resolve(void* handle, const char* name, F& f, std::string& why) {
  // F is deduced from the member passed in, so the pointer gets the signature that ibase.h
  // declares for that function.
  f = reinterpret_cast<F>(dlsym(handle, name));
  if (f == nullptr) why = std::string("it has no ") + name;
  return f != nullptr;
}
}  // namespace

bool Client::load(const std::string& library, std::string& why) {
  // RTLD_NOW makes a library with unresolved symbols fail here instead of in the middle of a later
  // call; RTLD_LOCAL keeps its symbols out of the lookups of other libraries.
  handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* e = dlerror();
    why = e != nullptr ? e : "it cannot be loaded";
    return false;
  }
  // The chain stops at the first name that is not found, so `why` names that one and the pointers
  // after it stay null.
  return resolve(handle_, "isc_attach_database", attach, why) && resolve(handle_, "isc_detach_database", detach, why) &&
         resolve(handle_, "isc_start_transaction", start, why) && resolve(handle_, "isc_commit_transaction", commit, why) &&
         resolve(handle_, "isc_rollback_transaction", rollback, why) &&
         resolve(handle_, "isc_dsql_execute_immediate", execute_immediate, why) &&
         resolve(handle_, "isc_dsql_allocate_statement", allocate, why) && resolve(handle_, "isc_dsql_prepare", prepare, why) &&
         resolve(handle_, "isc_dsql_execute", execute, why) && resolve(handle_, "isc_dsql_fetch", fetch, why) &&
         resolve(handle_, "isc_dsql_free_statement", free_statement, why) &&
         resolve(handle_, "isc_database_info", database_info, why) && resolve(handle_, "isc_vax_integer", vax_integer, why) &&
         resolve(handle_, "fb_interpret", interpret, why) && resolve(handle_, "fb_cancel_operation", cancel, why);
}

void Client::fill(const ISC_STATUS* status, EngineError& err) const {
  // Messages from an earlier failure must not mix with this one's.
  err = EngineError{};
  // The codes and OS error numbers first: the status vector is a list of
  // (kind, value) pairs; a counted string takes two values.
  for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
    ISC_STATUS kind = *p++;
    if (kind == isc_arg_gds) err.codes.push_back(*p);
    if (kind == isc_arg_unix) err.os_errors.push_back(*p);
    p += kind == isc_arg_cstring ? 2 : 1;
  }
  // fb_interpret advances the pointer it is given by one message per call and returns 0 at the
  // end, so it works on a copy of `status`.
  const ISC_STATUS* v = status;
  char buf[1024];
  while (interpret(buf, sizeof buf, &v) > 0) err.lines.emplace_back(buf);
}

Connection::~Connection() { detach(); }

bool Connection::attach(const std::string& database, const std::string& user, const std::string* password,
                        EngineError& err) {
  // Texts in UTF-8 whatever the database's default character set, as isql
  // -ch UTF8 reads them.
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  // Each entry is a tag, one length byte and the value: "UTF8" becomes the tag, 4 and four
  // characters. One byte cannot hold more than 255, so length and value are both cut there.
  auto add = [&dpb](char tag, const std::string& value) {
    dpb += tag;
    dpb += static_cast<char>(value.size() > 255 ? 255 : value.size());
    dpb.append(value, 0, 255);
  };
  add(isc_dpb_lc_ctype, "UTF8");
  if (!user.empty()) add(isc_dpb_user_name, user);
  if (password != nullptr) add(isc_dpb_password, *password);
  ISC_STATUS_ARRAY status;
  isc_db_handle db = 0;
  if (api_.attach(status, 0, database.c_str(), &db, static_cast<short>(dpb.size()), dpb.data())) {
    api_.fill(status, err);
    return false;
  }
  // Stored once the attach has succeeded, so attached() stays false after a failure.
  db_ = db;
  const char items[] = {isc_info_db_sql_dialect, isc_info_end};
  char res[32];
  // The reply is the item's tag, a two-byte length with the low byte first, then the value: after
  // the tag, 1 0 3 means length 1 and dialect 3. If the request fails, dialect_ keeps its value
  // and the attach still counts as successful.
  if (!api_.database_info(status, &db, sizeof items, items, sizeof res, res) && res[0] == isc_info_db_sql_dialect) {
    short len = static_cast<short>(api_.vax_integer(res + 1, 2));
    dialect_ = static_cast<int>(api_.vax_integer(res + 3, len));
  }
  return true;
}

void Connection::detach() {
  // The transaction has to end first: the engine refuses to detach while one is active.
  rollback();
  // Taking the handle and leaving 0 in one step makes a second detach, such as the destructor's
  // after an explicit one, do nothing, and lets cancel() see that there is no attachment.
  isc_db_handle db = db_.exchange(0);
  if (db != 0) {
    ISC_STATUS_ARRAY status;
    api_.detach(status, &db);
  }
}

bool Connection::begin(bool read_only, EngineError& err) {
  // A snapshot of the catalogue for reading; for a change, one snapshot
  // transaction that reads the catalogue it plans from and changes it, so
  // that a privilege or declaration another transaction changes meanwhile
  // either stays as that one left it or makes a statement fail (an update
  // conflict) and nothing change. It waits for another's locks 10 s at
  // most: a signal stops a change only between statements.
  static const char read_tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_wait};
  // The lock timeout's argument is its length, 4, then the seconds with the low byte first: 10 0 0
  // 0 is 10.
  static const char write_tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait,
                                   isc_tpb_lock_timeout, 4, 10, 0, 0, 0};
  isc_db_handle db = db_;
  ISC_STATUS_ARRAY status;
  // The engine expects tr_ to be 0 here, so the previous transaction must have been ended.
  if (api_.start(status, &tr_, 1, &db, static_cast<unsigned>(read_only ? sizeof read_tpb : sizeof write_tpb),
                 read_only ? read_tpb : write_tpb)) {
    api_.fill(status, err);
    tr_ = 0;
    return false;
  }
  return true;
}

bool Connection::commit(EngineError& err) {
  ISC_STATUS_ARRAY status;
  // On failure tr_ is kept: the transaction is still open, in_transaction() says so, and
  // rollback() can end it.
  if (api_.commit(status, &tr_)) {
    api_.fill(status, err);
    return false;
  }
  tr_ = 0;
  return true;
}

void Connection::rollback() {
  // Without a transaction this does nothing, which lets detach() call it unconditionally.
  if (tr_ == 0) return;
  ISC_STATUS_ARRAY status;
  api_.rollback(status, &tr_);
  tr_ = 0;  // (a failed rollback leaves the engine to discard it at detach)
}

bool Connection::execute(const std::string& sql, EngineError& err) {
  ISC_STATUS_ARRAY status;
  isc_db_handle db = db_;
  // The length 0 tells the engine that the text ends at its null byte.
  if (api_.execute_immediate(status, &db, &tr_, 0, sql.c_str(), static_cast<unsigned short>(dialect_), nullptr)) {
    api_.fill(status, err);
    return false;
  }
  return true;
}

namespace {
// Drops the statement handle on every way out of prepare() and query(). It uses a status vector of
// its own, and a handle still 0 because allocation failed is left alone.
struct Statement {
  const Client& api;
  isc_stmt_handle h = 0;
  ~Statement() {
    if (h != 0) {
      ISC_STATUS_ARRAY status;
      api.free_statement(status, &h, DSQL_drop);
    }
  }
};
}  // namespace

bool Connection::prepare(const std::string& sql, EngineError& err) {
  ISC_STATUS_ARRAY status;
  isc_db_handle db = db_;
  // Nothing is executed: the statement is dropped on return, whatever the outcome.
  Statement st{api_};
  if (api_.allocate(status, &db, &st.h) ||
      api_.prepare(status, &tr_, &st.h, 0, sql.c_str(), static_cast<unsigned short>(dialect_), nullptr)) {
    api_.fill(status, err);
    return false;
  }
  return true;
}

bool Connection::query(const std::string& sql, std::vector<std::string>& rows, EngineError& err) {
  ISC_STATUS_ARRAY status;
  isc_db_handle db = db_;
  Statement st{api_};
  // An XSQLDA ends in an array of column descriptors; this reserves room for one, which sqln then
  // tells the engine.
  alignas(XSQLDA) char area[XSQLDA_LENGTH(1)];
  std::memset(area, 0, sizeof area);
  auto* out = reinterpret_cast<XSQLDA*>(area);
  out->version = SQLDA_VERSION1;
  out->sqln = 1;
  if (api_.allocate(status, &db, &st.h) ||
      api_.prepare(status, &tr_, &st.h, 0, sql.c_str(), static_cast<unsigned short>(dialect_), out)) {
    api_.fill(status, err);
    return false;
  }
  XSQLVAR& var = out->sqlvar[0];
  // The lowest bit of sqltype says that the column may be null; it is masked off to compare types
  // and set again below so that null_flag gets filled in.
  const int type = var.sqltype & ~1;
  // Every value is read as text: the engine converts what is not.
  if (out->sqld != 1 || (type != SQL_VARYING && type != SQL_TEXT)) {
    var.sqltype = SQL_VARYING | 1;
    var.sqllen = 256;
    var.sqlsubtype = 0;
    var.sqlscale = 0;
  } else {
    var.sqltype = static_cast<short>(type | 1);
  }
  // A VARYING value starts with a two-byte length that sqllen does not count, hence the extra 2.
  std::unique_ptr<char[]> data(new char[static_cast<size_t>(var.sqllen) + 2]);
  short null_flag = 0;
  var.sqldata = data.get();
  var.sqlind = &null_flag;
  if (api_.execute(status, &tr_, &st.h, SQLDA_VERSION1, nullptr)) {
    api_.fill(status, err);
    return false;
  }
  for (;;) {
    ISC_STATUS r = api_.fetch(status, &st.h, SQLDA_VERSION1, out);
    // 100 is the fetch's end-of-rows result, not an error.
    if (r == 100) break;
    // Rows fetched before the failure stay in `rows`, which is also not cleared at the start.
    if (r != 0) {
      api_.fill(status, err);
      return false;
    }
    if (null_flag < 0) {
      rows.emplace_back();
    } else if ((var.sqltype & ~1) == SQL_VARYING) {
      unsigned short len = 0;
      std::memcpy(&len, data.get(), sizeof len);
      rows.emplace_back(data.get() + 2, len);
    } else {
      std::string v(data.get(), static_cast<size_t>(var.sqllen));
      // CHAR values come padded with blanks: "AB   " is cut after position 1. For an all-blank
      // value the search gives npos, and npos + 1 wraps to 0, so the result is empty.
      v.erase(v.find_last_not_of(' ') + 1);
      rows.push_back(std::move(v));
    }
  }
  return true;
}

void Connection::cancel() {
  // db_ is atomic because this runs on another thread than the one that attaches and detaches.
  isc_db_handle db = db_;
  if (db == 0) return;
  ISC_STATUS_ARRAY status;
  api_.cancel(status, &db, fb_cancel_raise);
}

}  // namespace vexal_db
