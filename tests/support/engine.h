// The real-engine harness: a temporary database in the embedded Firebird
// engine, with the private root of the build (FIREBIRD=build/fbroot), in
// which the library's generated declare.sql has been applied.
//
//   vxtest::Database& db = vxtest::Database::shared();      // UTF8, declared
//   EXPECT_EQ(db.value("addday(TIMESTAMP '2001-01-31', 1)"), "2001-02-01 00:00:00");
//   EXPECT_EQ(db.value("addday(NULL, 1)"), std::nullopt);   // SQL NULL
//
// Values come back as text: integers in decimal, doubles in the shortest form
// that reads back exactly ("0.5", "1e+20"), TIMESTAMP as "YYYY-MM-DD HH:MM:SS"
// (".ffff" only when there is a fraction), DATE "YYYY-MM-DD", TIME "HH:MM:SS",
// BOOLEAN "TRUE"/"FALSE", texts and blobs as the bytes the client receives
// (UTF-8 unless the connection character set says otherwise).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vxtest {

using Value = std::optional<std::string>;
using Row = std::vector<Value>;

struct Options {
    std::string db_charset = "UTF8";    // DEFAULT CHARACTER SET of the database
    std::string conn_charset = "UTF8";  // lc_ctype of the connection
    bool declare = true;                // apply build/sql/declare.sql
    // Another attachment to this existing database (say, one thread's own
    // connection to Database::shared().path()): nothing is created, declared
    // or dropped.
    std::string attach;
};

class Database {
public:
    explicit Database(const Options& options = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // One UTF8 database per test process with every function declared.
    static Database& shared();

    // Runs a statement (DDL or DML) and commits. Throws std::runtime_error
    // with the engine's message on failure.
    void execute(const std::string& sql);
    // Runs every statement of a script file (statements end with ';' at the
    // end of a line; "--" comment lines are skipped), then commits.
    void execute_script(const std::string& path);

    // All rows of a SELECT.
    std::vector<Row> rows(const std::string& select);
    // The first row of a SELECT (throws if there is none).
    Row row(const std::string& select);
    // The single value of `SELECT <expression> FROM rdb$database`.
    Value value(const std::string& expression);
    // Whether the statement fails; the engine's message goes into *message.
    bool fails(const std::string& sql, std::string* message = nullptr);

    const std::string& path() const { return path_; }

private:
    struct Impl;
    Impl* impl_;
    std::string path_;
    bool owned_ = true;  // created here, dropped at the end
};

// Paths of the build, for tests that need them.
std::string build_dir();
std::string declare_sql();  // of the front end under test
bool udr_front_end();       // VEXAL_FRONTEND=udr
// Points this process (and the programs it starts) at the build's private
// Firebird root, with the engine's lock and temporary files inside it; every
// Database does this first.
void use_private_root();
// The real isql program of the installed Firebird (scripts/fbenv.sh).
std::string isql();
// The longest text result that reaches SQL: 32767 bytes through the legacy
// front end, 32765 through UDR (the engine's longest VARCHAR).
inline std::string max_text_result() { return udr_front_end() ? "32765" : "32767"; }

}  // namespace vxtest
