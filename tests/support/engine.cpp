/*
 * Runs SQL through the Firebird C API and hands each result back as text. A Database picks or
 * creates a file, attaches to it and keeps the handles in its Impl. Statements go through
 * Impl::run, which starts a transaction if none is open, fetches the rows and converts them column
 * by column, and the public methods then commit. Handles, transaction and status vector are shared
 * by the calls on one Database, so threads need a Database each. The environment must be set
 * before the first engine call, which is why the constructor begins with use_private_root.
 */
#include "engine.h"

#include <ibase.h>

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#ifndef VEXAL_BUILD_DIR
#error "VEXAL_BUILD_DIR must name the build folder"
#endif

namespace vxtest {
namespace {

// A column value of type T from the (possibly unaligned) output area.
template <class T>
T load(const char* d) {
    T x;
    std::memcpy(&x, d, sizeof x);
    return x;
}


// fb_interpret moves p through the vector one message at a time and returns 0 at its end, so the
// messages are joined by newlines.
std::string status_text(const ISC_STATUS* status) {
    std::string out;
    char buf[1024];
    const ISC_STATUS* p = status;
    while (fb_interpret(buf, sizeof buf, &p) > 0) {
        if (!out.empty()) out += "\n";
        out += buf;
    }
    return out;
}

// A vector holds an error only when it starts with 1 and a non-zero code follows; warnings alone
// pass. Callers often write check((call, status), ...): the comma operator makes the call finish
// before the vector is read.
void check(const ISC_STATUS* status, const std::string& what) {
    if (status[0] == 1 && status[1]) throw std::runtime_error(what + ": " + status_text(status));
}

}  // namespace

// The engine reads its configuration from FIREBIRD, once, before the first
// call. Its lock and temporary files stay in the private root: left to
// itself it would create the system's /tmp/firebird, owned by whoever runs
// the tests, where a server running as its own user could no longer start.
// (The same as fb_private in scripts/fbenv.sh.)
void use_private_root() {
    static std::once_flag once;
    // If a folder cannot be created the lambda throws, and call_once then lets the next caller try
    // again.
    std::call_once(once, [] {
        std::string root = std::string(VEXAL_BUILD_DIR) + "/fbroot";
        std::filesystem::create_directories(root + "/lock");
        std::filesystem::create_directories(root + "/tmp");
        setenv("FIREBIRD", root.c_str(), 1);
        setenv("FIREBIRD_LOCK", (root + "/lock").c_str(), 1);
        setenv("FIREBIRD_TMP", (root + "/tmp").c_str(), 1);
        setenv("ISC_USER", "SYSDBA", 1);
        unsetenv("ISC_PASSWORD");
        std::filesystem::create_directories(std::string(VEXAL_BUILD_DIR) + "/testdb");
        // UUIDs made through the engine keep their state file in the build
        // folder, never in the machine's /tmp.
        std::string tmp = std::string(VEXAL_BUILD_DIR) + "/testdb/tmp";
        std::filesystem::create_directories(tmp);
        setenv("TMP", tmp.c_str(), 1);
        setenv("TEMP", tmp.c_str(), 1);
    });
}

std::string isql() { return VEXAL_ISQL; }

namespace {

std::string shortest(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

std::string two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// ISC_TIME counts ten-thousandths of a second and the decoded tm has no field for them, so the
// remainder is printed separately: a remainder of 5 becomes ".0005".
std::string format_time(ISC_TIME t) {
    std::tm tm{};
    isc_decode_sql_time(&t, &tm);
    std::string s = two(tm.tm_hour) + ":" + two(tm.tm_min) + ":" + two(tm.tm_sec);
    if (t % 10000) {
        char b[16];
        std::snprintf(b, sizeof b, ".%04u", t % 10000);
        s += b;
    }
    return s;
}

std::string format_date(ISC_DATE d) {
    std::tm tm{};
    isc_decode_sql_date(&d, &tm);
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return b;
}

// Writes an integer with its decimal scale without going through floating point, so no digit is
// lost. With scale -2, 640 gives "6.40" and -5 gives "-0.05"; with scale 2, 12 gives "1200".
std::string scaled(long long v, int scale) {
    if (scale >= 0) {
        std::string s = std::to_string(v);
        return scale ? s + std::string(scale, '0') : s;
    }
    bool neg = v < 0;
    // Negating in unsigned arithmetic keeps the smallest long long well defined, as its magnitude
    // does not fit the signed type.
    unsigned long long u = neg ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    std::string digits = std::to_string(u);
    std::size_t places = static_cast<std::size_t>(-scale);
    // Pads until one digit stands before the point: 5 with two places becomes "005", then "0.05".
    if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
    digits.insert(digits.size() - places, ".");
    return (neg ? "-" : "") + digits;
}

}  // namespace

std::string build_dir() { return VEXAL_BUILD_DIR; }
// The front end under test: VEXAL_FRONTEND=udr declares the functions as
// UDRs of the vexal_udr module instead of legacy external functions.
bool udr_front_end() {
    const char* f = std::getenv("VEXAL_FRONTEND");
    return f && std::string(f) == "udr";
}

std::string declare_sql() {
    return std::string(VEXAL_BUILD_DIR) + (udr_front_end() ? "/sql/declare_udr.sql" : "/sql/declare.sql");
}

// One attachment with at most one open transaction; tr is 0 when there is none. The next engine
// call given status overwrites it, so an error's text must be taken first.
struct Database::Impl {
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    ISC_STATUS_ARRAY status{};

    void start() {
        if (tr) return;
        check((isc_start_transaction(status, &tr, 1, &db, 0, nullptr), status), "start transaction");
    }
    void commit() {
        if (!tr) return;
        // Some errors appear only here. A failed commit leaves the transaction open, and fails()
        // then rolls it back.
        isc_commit_transaction(status, &tr);
        check(status, "commit");
    }
    void rollback() {
        if (!tr) return;
        // A separate vector keeps the error in status intact. The outcome is ignored and the
        // handle cleared, so the next start() begins a new transaction.
        ISC_STATUS_ARRAY s{};
        isc_rollback_transaction(s, &tr);
        tr = 0;
    }

    // The blob is opened in the current transaction, so this must run before the commit.
    std::string read_blob(ISC_QUAD* id) {
        isc_blob_handle blob = 0;
        check((isc_open_blob2(status, &db, &tr, &blob, id, 0, nullptr), status), "open blob");
        std::string out;
        char seg[65535];
        for (;;) {
            unsigned short got = 0;
            ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof seg, seg);
            // isc_segment means that the segment is longer than the buffer: the bytes received are
            // valid and the next call continues with the rest.
            if (rc == 0 || status[1] == isc_segment) {
                out.append(seg, got);
                continue;
            }
            if (status[1] == isc_segstr_eof) break;
            check(status, "read blob");
        }
        isc_close_blob(status, &blob);
        return out;
    }

    // Prepares, executes and fetches one statement, and on success leaves the transaction open for
    // the caller to commit. A statement without output columns returns no rows.
    std::vector<Row> run(const std::string& sql) {
        start();
        isc_stmt_handle stmt = 0;
        check((isc_dsql_allocate_statement(status, &db, &stmt), status), "allocate");
        // Drops the statement on every way out, exceptions included.
        struct Freer {
            isc_stmt_handle* s;
            ~Freer() {
                ISC_STATUS_ARRAY st{};
                isc_dsql_free_statement(st, s, DSQL_drop);
            }
        } freer{&stmt};

        // Room for one column is enough for a first try: prepare reports the real count in sqld
        // even when it exceeds sqln. A three-column SELECT gives sqld 3, so the area is
        // reallocated and described again.
        std::unique_ptr<char[]> mem(new char[XSQLDA_LENGTH(1)]());
        auto* out = reinterpret_cast<XSQLDA*>(mem.get());
        out->version = SQLDA_VERSION1;
        out->sqln = 1;
        if (isc_dsql_prepare(status, &tr, &stmt, 0, sql.c_str(), 3, out)) {
            std::string msg = status_text(status);
            rollback();
            throw std::runtime_error("prepare: " + msg + "\n  in: " + sql);
        }
        if (out->sqld > out->sqln) {
            // The count is copied first because reset() frees the block that out points into.
            short n = out->sqld;
            mem.reset(new char[XSQLDA_LENGTH(n)]());
            out = reinterpret_cast<XSQLDA*>(mem.get());
            out->version = SQLDA_VERSION1;
            out->sqln = n;
            check((isc_dsql_describe(status, &stmt, 1, out), status), "describe");
        }
        std::vector<std::unique_ptr<char[]>> bufs;
        // Sized once, before the loop, because sqlind keeps pointers to its elements and a later
        // resize would leave them dangling.
        std::vector<short> nulls(out->sqld > 0 ? out->sqld : 1);
        for (int i = 0; i < out->sqld; ++i) {
            XSQLVAR& v = out->sqlvar[i];
            // The low bit of sqltype is the nullable flag and is masked off to compare types.
            // VARCHAR data starts with a two-byte length that sqllen leaves out: a sqllen of 10
            // gives 10 + 2 + 8 = 20 bytes.
            std::size_t len = v.sqllen + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0) + 8;
            bufs.emplace_back(new char[len]());
            v.sqldata = bufs.back().get();
            v.sqlind = &nulls[i];
            // Marks the column as nullable so that the engine reports NULL through sqlind.
            v.sqltype |= 1;
        }
        if (isc_dsql_execute(status, &tr, &stmt, 1, nullptr)) {
            std::string msg = status_text(status);
            rollback();
            throw std::runtime_error("execute: " + msg + "\n  in: " + sql);
        }
        std::vector<Row> rows;
        if (out->sqld == 0) return rows;
        for (;;) {
            ISC_STATUS rc = isc_dsql_fetch(status, &stmt, 1, out);
            // Fetch returns 100 when there are no more rows.
            if (rc == 100) break;
            if (rc) {
                std::string msg = status_text(status);
                rollback();
                throw std::runtime_error("fetch: " + msg + "\n  in: " + sql);
            }
            Row row;
            // The next fetch reuses the same buffers, so the values are copied out now.
            for (int i = 0; i < out->sqld; ++i) row.push_back(convert(out->sqlvar[i]));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    Value convert(XSQLVAR& v) {
        if (*v.sqlind < 0) return std::nullopt;
        const char* d = v.sqldata;
        switch (v.sqltype & ~1) {
            case SQL_TEXT:
                // CHAR values have no length prefix and keep their padding blanks.
                return std::string(d, static_cast<std::size_t>(v.sqllen));
            case SQL_VARYING:
                return std::string(d + 2, load<unsigned short>(d));
            case SQL_SHORT:
                return scaled(load<short>(d), v.sqlscale);
            case SQL_LONG:
                return scaled(load<ISC_LONG>(d), v.sqlscale);
            case SQL_INT64:
                return scaled(load<ISC_INT64>(d), v.sqlscale);
            case SQL_FLOAT:
                return shortest(load<float>(d));
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                return shortest(load<double>(d));
            case SQL_TIMESTAMP: {
                const auto ts = load<ISC_TIMESTAMP>(d);
                return format_date(ts.timestamp_date) + " " + format_time(ts.timestamp_time);
            }
            case SQL_TYPE_DATE:
                return format_date(load<ISC_DATE>(d));
            case SQL_TYPE_TIME:
                return format_time(load<ISC_TIME>(d));
            case SQL_BOOLEAN:
                return std::string(*d ? "TRUE" : "FALSE");
            case SQL_BLOB: {
                auto id = load<ISC_QUAD>(d);
                return read_blob(&id);
            }
            default:
                throw std::runtime_error("unsupported column type " + std::to_string(v.sqltype));
        }
    }
};

Database::Database(const Options& options) : impl_(new Impl) {
    use_private_root();
    static std::atomic<int> counter{0};
    owned_ = options.attach.empty();
    if (owned_) {
        // The process id separates test processes running side by side, the counter the databases
        // within one process.
        path_ = std::string(VEXAL_BUILD_DIR) + "/testdb/t" + std::to_string(getpid()) + "-" +
                std::to_string(counter++) + ".fdb";
        // An earlier process with the same id may have left its file behind, and CREATE DATABASE
        // refuses an existing one.
        std::filesystem::remove(path_);

        std::string create = "CREATE DATABASE '" + path_ + "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET " +
                             options.db_charset;
        isc_db_handle db = 0;
        isc_tr_handle tr = 0;
        ISC_STATUS_ARRAY st{};
        isc_dsql_execute_immediate(st, &db, &tr, 0, create.c_str(), 3, nullptr);
        check(st, "create database " + path_);
        // The creating attachment is closed so that the one below can be opened with the requested
        // connection character set.
        isc_detach_database(st, &db);
    } else {
        path_ = options.attach;
    }

    std::string dpb;
    dpb += static_cast<char>(isc_dpb_version1);
    // Each parameter is a tag, a one-byte length and the bytes, so a value can have at most 255
    // bytes; "SYSDBA" is stored with length 6.
    auto add = [&](char tag, const std::string& s) {
        dpb += tag;
        dpb += static_cast<char>(s.size());
        dpb += s;
    };
    add(isc_dpb_user_name, "SYSDBA");
    add(isc_dpb_lc_ctype, options.conn_charset);
    isc_attach_database(impl_->status, 0, path_.c_str(), &impl_->db, static_cast<short>(dpb.size()), dpb.data());
    check(impl_->status, "attach " + path_);
    if (options.declare && owned_) execute_script(declare_sql());
}

Database::~Database() {
    // An open transaction would keep the engine from detaching or dropping the database.
    impl_->rollback();
    ISC_STATUS_ARRAY st{};
    if (!owned_) {
        if (impl_->db) isc_detach_database(st, &impl_->db);
        delete impl_;
        return;
    }
    if (impl_->db) isc_drop_database(st, &impl_->db);
    delete impl_;
    // With an error code remove() does not throw on a file system error, and a file already
    // deleted by the drop is no error.
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

Database& Database::shared() {
    static Database db;
    return db;
}

void Database::execute(const std::string& sql) {
    impl_->run(sql);
    impl_->commit();
}

void Database::execute_script(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string line, stmt;
    while (std::getline(in, line)) {
        auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line.compare(first, 2, "--") == 0) continue;
        stmt += line + "\n";
        auto last = line.find_last_not_of(" \t\r");
        // Only a semicolon that ends the line ends the statement; one in the middle of a line
        // stays in the text.
        if (line[last] == ';') {
            stmt.erase(stmt.find_last_of(';'));
            std::string upper;
            for (char c : stmt) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // COMMIT goes through commit(), which also clears the transaction handle, so the next
            // statement starts a new transaction.
            if (upper.find_first_not_of(" \t\r\n") != std::string::npos &&
                upper.substr(upper.find_first_not_of(" \t\r\n"), 6) == "COMMIT")
                impl_->commit();
            else
                impl_->run(stmt);
            stmt.clear();
        }
    }
    impl_->commit();
}

std::vector<Row> Database::rows(const std::string& select) {
    auto r = impl_->run(select);
    impl_->commit();
    return r;
}

Row Database::row(const std::string& select) {
    auto r = rows(select);
    if (r.empty()) throw std::runtime_error("no row from: " + select);
    return r.front();
}

Value Database::value(const std::string& expression) {
    return row("SELECT " + expression + " FROM rdb$database").at(0);
}

// A failure at commit counts as well. The rollback leaves the connection ready for the next
// statement, and *message is untouched when the statement succeeds.
bool Database::fails(const std::string& sql, std::string* message) {
    try {
        impl_->run(sql);
        impl_->commit();
        return false;
    } catch (const std::exception& e) {
        impl_->rollback();
        if (message) *message = e.what();
        return true;
    }
}

}  // namespace vxtest
