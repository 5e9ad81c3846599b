// Times queries in the embedded engine for the engine benchmark
// (scripts/bench-engine.sh).
//
//   vexal_query_timer DATABASE RUNS QUERIES
//
// QUERIES holds one query a line, "label<TAB>SELECT ...", each giving one
// row. Every run takes all the queries, in the file's order and then in the
// reverse, so that what is compared is interleaved and shares the machine's
// state; each query is
// prepared outside the timing (the first preparation loads the module) and
// timed from execution to its fetched row. Output: "label<TAB>run<TAB>seconds"
// a line, or "label<TAB>run<TAB>ERROR<TAB>message".
#include <ibase.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DATABASE RUNS QUERIES\n", argv[0]);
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
