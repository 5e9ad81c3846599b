// Times queries in the embedded engine for the engine benchmark
// (bench/bench-engine.sh), and over several connections at once for the
// server benchmark's scaling part (bench/bench-connections.sh).
//
//   vexal_query_timer DATABASE RUNS QUERIES
//   vexal_query_timer -c 1,2,4,8,12 DATABASE RUNS QUERIES
//
// QUERIES holds one query a line, "label<TAB>SELECT ...", each giving one
// row. Every run takes all the queries, in the file's order and then in the
// reverse, so that what is compared is interleaved and shares the machine's
// state; each query is
// prepared outside the timing (the first preparation loads the module) and
// timed from execution to its fetched row. Output: "label<TAB>run<TAB>seconds"
// a line, or "label<TAB>run<TAB>ERROR<TAB>message".
//
// With -c, the timer attaches as many connections as the largest count
// before it times anything, each served by a thread of its own. Each run
// then takes every count in turn and, within it, all the queries (in the
// file's order and the reverse, as above): the query is prepared on the
// first N connections, which are then released together, and the time is
// that from their release to the last one's fetched row. Output:
// "label<TAB>N<TAB>run<TAB>seconds" a line (or ERROR and the message in
// place of the seconds).
#include <ibase.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string message(const ISC_STATUS* status) {
    std::string out;
    char buf[512];
    const ISC_STATUS* p = status;
    while (fb_interpret(buf, sizeof buf, &p)) {
        if (!out.empty()) out += "; ";
        out += buf;
    }
    return out;
}

struct Query {
    std::string label, sql;
};

// The query's execution to its fetched row: all that is timed, and all that
// the instruction counts of the engine benchmark take (valgrind's callgrind
// with --toggle-collect=*execute_query*).
__attribute__((noinline)) bool execute_query(ISC_STATUS* st, isc_tr_handle* tr, isc_stmt_handle* stmt, XSQLDA* out) {
    return isc_dsql_execute(st, tr, stmt, 1, nullptr) || isc_dsql_fetch(st, stmt, 1, out) == 1;
}

// One timed execution; returns the seconds, or a negative value with *error.
double run(isc_db_handle* db, const std::string& sql, std::string* error) {
    ISC_STATUS_ARRAY st{};
    isc_tr_handle tr = 0;
    isc_stmt_handle stmt = 0;
    alignas(XSQLDA) char mem[XSQLDA_LENGTH(1)] = {};
    auto* out = reinterpret_cast<XSQLDA*>(mem);
    out->version = SQLDA_VERSION1;
    out->sqln = 1;
    char data[32768 + 8];
    short ind = 0;
    double seconds = -1;
    if (isc_start_transaction(st, &tr, 1, db, 0, nullptr) || isc_dsql_allocate_statement(st, db, &stmt) ||
        isc_dsql_prepare(st, &tr, &stmt, 0, sql.c_str(), 3, out)) {
        *error = message(st);
    } else {
        if (out->sqld >= 1) {
            out->sqlvar[0].sqldata = data;
            out->sqlvar[0].sqlind = &ind;
            out->sqld = 1;
        }
        auto t0 = std::chrono::steady_clock::now();
        if (execute_query(st, &tr, &stmt, out)) {
            *error = message(st);
        } else {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    }
    ISC_STATUS_ARRAY ignored{};
    if (stmt) isc_dsql_free_statement(ignored, &stmt, DSQL_drop);
    if (tr) isc_rollback_transaction(ignored, &tr);
    return seconds;
}


// ------------------------------------------------------ several connections

// A connection and its thread: prepares the statement it is given, waits for
// the start, executes and fetches, and reports back.
class Connection {
public:
    using Clock = std::chrono::steady_clock;

    explicit Connection(const char* database) {
        ISC_STATUS_ARRAY st{};
        const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
        if (isc_attach_database(st, 0, database, &db_, sizeof dpb, dpb)) error_ = message(st);
        thread_ = std::thread([this] { serve(); });
    }
    ~Connection() {
        {
            std::lock_guard<std::mutex> l(m_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
        ISC_STATUS_ARRAY st{};
        if (db_) isc_detach_database(st, &db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& attach_error() const { return error_; }

    // Prepares sql; waits until it is prepared (false, with the message, on an error).
    bool prepare(const std::string& sql, std::string* error) {
        std::unique_lock<std::mutex> l(m_);
        sql_ = sql;
        state_ = State::prepare;
        cv_.notify_all();
        cv_.wait(l, [this] { return state_ == State::ready || state_ == State::failed; });
        if (state_ == State::failed) *error = error_;
        return state_ == State::ready;
    }
    void start() {
        std::lock_guard<std::mutex> l(m_);
        state_ = State::run;
        cv_.notify_all();
    }
    // Waits for the query's end: its time, or false with the message.
    bool finish(Clock::time_point* end, std::string* error) {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return state_ == State::done || state_ == State::failed; });
        *end = end_;
        if (state_ == State::failed) *error = error_;
        const bool ok = state_ == State::done;
        state_ = State::idle;
        return ok;
    }

private:
    enum class State { idle, prepare, ready, run, done, failed };

    void serve() {
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            cv_.wait(l, [this] { return quit_ || state_ == State::prepare || state_ == State::run; });
            if (quit_) break;
            if (state_ == State::prepare) {
                l.unlock();
                const bool ok = open();
                l.lock();
                state_ = ok ? State::ready : State::failed;
            } else {
                l.unlock();
                const bool ok = !execute_query(st_, &tr_, &stmt_, out_);
                const Clock::time_point end = Clock::now();
                if (!ok) error_ = message(st_);
                close();
                l.lock();
                end_ = end;
                state_ = ok ? State::done : State::failed;
            }
            cv_.notify_all();
        }
        close();
    }
    bool open() {
        out_ = reinterpret_cast<XSQLDA*>(mem_);
        std::memset(mem_, 0, sizeof mem_);
        out_->version = SQLDA_VERSION1;
        out_->sqln = 1;
        if (isc_start_transaction(st_, &tr_, 1, &db_, 0, nullptr) || isc_dsql_allocate_statement(st_, &db_, &stmt_) ||
            isc_dsql_prepare(st_, &tr_, &stmt_, 0, sql_.c_str(), 3, out_)) {
            error_ = message(st_);
            close();
            return false;
        }
        if (out_->sqld >= 1) {
            out_->sqlvar[0].sqldata = data_;
            out_->sqlvar[0].sqlind = &ind_;
            out_->sqld = 1;
        }
        return true;
    }
    void close() {
        ISC_STATUS_ARRAY ignored{};
        if (stmt_) isc_dsql_free_statement(ignored, &stmt_, DSQL_drop);
        if (tr_) isc_rollback_transaction(ignored, &tr_);
        stmt_ = 0;
        tr_ = 0;
    }

    isc_db_handle db_ = 0;
    isc_tr_handle tr_ = 0;
    isc_stmt_handle stmt_ = 0;
    ISC_STATUS_ARRAY st_{};
    alignas(XSQLDA) char mem_[XSQLDA_LENGTH(1)] = {};
    XSQLDA* out_ = nullptr;
    char data_[32768 + 8];
    short ind_ = 0;

    std::mutex m_;
    std::condition_variable cv_;
    State state_ = State::idle;
    bool quit_ = false;
    std::string sql_, error_;
    Clock::time_point end_;
    std::thread thread_;
};

int several_connections(const char* database, const std::string& counts_text, int runs,
                        const std::vector<Query>& queries) {
    std::vector<std::size_t> counts;
    std::size_t most = 0;
    for (std::size_t at = 0; at < counts_text.size();) {
        std::size_t comma = counts_text.find(',', at);
        if (comma == std::string::npos) comma = counts_text.size();
        const std::size_t n = std::strtoul(counts_text.substr(at, comma - at).c_str(), nullptr, 10);
        if (n > 0) counts.push_back(n);
        if (n > most) most = n;
        at = comma + 1;
    }
    std::vector<std::unique_ptr<Connection>> conns;
    for (std::size_t i = 0; i < most; ++i) {
        conns.push_back(std::make_unique<Connection>(database));
        if (!conns.back()->attach_error().empty()) {
            std::fprintf(stderr, "attach %s: %s\n", database, conns.back()->attach_error().c_str());
            return 1;
        }
    }
    for (int r = 1; r <= runs; ++r) {
        for (std::size_t n : counts) {
            for (std::size_t k = 0; k < queries.size(); ++k) {
                const Query& q = queries[r % 2 ? k : queries.size() - 1 - k];
                std::string error;
                bool ok = true;
                for (std::size_t i = 0; i < n && ok; ++i) ok = conns[i]->prepare(q.sql, &error);
                double seconds = -1;
                if (ok) {
                    const auto t0 = Connection::Clock::now();
                    for (std::size_t i = 0; i < n; ++i) conns[i]->start();
                    Connection::Clock::time_point last = t0, end;
                    for (std::size_t i = 0; i < n; ++i) {
                        std::string e;
                        if (!conns[i]->finish(&end, &e)) {
                            ok = false;
                            error = e;
                        }
                        if (end > last) last = end;
                    }
                    seconds = std::chrono::duration<double>(last - t0).count();
                } else {
                    // What was prepared is given up (the statement freed).
                    for (std::size_t i = 0; i < n; ++i) {
                        conns[i]->start();
                        Connection::Clock::time_point end;
                        std::string e;
                        conns[i]->finish(&end, &e);
                    }
                }
                if (!ok) std::printf("%s\t%zu\t%d\tERROR\t%s\n", q.label.c_str(), n, r, error.c_str());
                else std::printf("%s\t%zu\t%d\t%.4f\n", q.label.c_str(), n, r, seconds);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string counts;
    if (argc == 6 && std::strcmp(argv[1], "-c") == 0) {
        counts = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s [-c N,N,...] DATABASE RUNS QUERIES\n", argv[0]);
        return 2;
    }
    std::vector<Query> queries;
    std::ifstream in(argv[3]);
    for (std::string line; std::getline(in, line);) {
        auto tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        queries.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    const int runs = std::atoi(argv[2]);
    if (!counts.empty()) return several_connections(argv[1], counts, runs, queries);

    ISC_STATUS_ARRAY st{};
    isc_db_handle db = 0;
    const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
    if (isc_attach_database(st, 0, argv[1], &db, sizeof dpb, dpb)) {
        std::fprintf(stderr, "attach %s: %s\n", argv[1], message(st).c_str());
        return 1;
    }
    for (int r = 1; r <= runs; ++r) {
        // Odd runs take the file's order, even runs the reverse, so that no
        // query always follows the same neighbour (warm pages, a freshly
        // loaded module).
        for (std::size_t k = 0; k < queries.size(); ++k) {
            const Query& q = queries[r % 2 ? k : queries.size() - 1 - k];
            std::string error;
            double s = run(&db, q.sql, &error);
            if (s < 0) std::printf("%s\t%d\tERROR\t%s\n", q.label.c_str(), r, error.c_str());
            else std::printf("%s\t%d\t%.4f\n", q.label.c_str(), r, s);
            std::fflush(stdout);
        }
    }
    isc_detach_database(st, &db);
    return 0;
}
