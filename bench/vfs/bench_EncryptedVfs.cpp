#include "BenchSmoke.h"
#include "storage/vfs/EncryptedVfs.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// Encrypted (our VFS) against plain SQLite on the same work, same settings (WAL,
// temp_store MEMORY, no auto-vacuum). Each iteration runs both; the counters give
// milliseconds per run and the ratio encrypted / plain.
namespace {

const char *const keyStatement =
    "PRAGMA key = \"x'2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe'\"";
constexpr int rowBytes = 1024;

int rowCount()
{
    return benchSize(10000, 200);
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const std::string &scratchFolder()
{
    static const std::string folder = [] {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvane-bench-vfs-XXXXXX";
        const char *made = mkdtemp(pattern.data());
        if (!made) {
            std::perror("mkdtemp");
            std::abort();
        }
        return std::string(made);
    }();
    return folder;
}

std::string databasePath(bool encrypted, const char *name)
{
    return scratchFolder() + "/" + name + (encrypted ? "-encrypted.db" : "-plain.db");
}

void removeDatabase(const std::string &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        std::remove((path + suffix).c_str());
}

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        std::abort();
    }
}

sqlite3 *openDatabase(const std::string &path, bool encrypted)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                          encrypted ? EncryptedVfs::name() : nullptr),
          db, "open");
    if (encrypted)
        check(sqlite3_exec(db, keyStatement, nullptr, nullptr, nullptr), db, "key");
    // Debian's SQLite makes new files auto-vacuum; ours never are.
    check(sqlite3_exec(db, "PRAGMA auto_vacuum = NONE; PRAGMA journal_mode = WAL; PRAGMA temp_store = MEMORY",
                       nullptr, nullptr, nullptr),
          db, "settings");
    return db;
}

// 10,000 rows of 1 KB in one transaction, into a new file; returns milliseconds.
double insertRows(const std::string &path, bool encrypted)
{
    removeDatabase(path);
    sqlite3 *db = openDatabase(path, encrypted);
    check(sqlite3_exec(db, "CREATE TABLE clip(id INTEGER PRIMARY KEY, data BLOB NOT NULL)", nullptr, nullptr, nullptr),
          db, "create");
    std::vector<unsigned char> row(rowBytes);
    std::mt19937 random(7);
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO clip(data) VALUES (?)", -1, &insert, nullptr), db, "prepare");

    const auto start = Clock::now();
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (int i = 0; i < rowCount(); ++i) {
        for (unsigned char &byte : row)
            byte = static_cast<unsigned char>(random());
        sqlite3_bind_blob(insert, 1, row.data(), rowBytes, SQLITE_STATIC);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    const double elapsed = millisecondsSince(start);

    sqlite3_finalize(insert);
    sqlite3_close(db);
    return elapsed;
}

// A filled and checkpointed file per side, made once.
const std::string &filledDatabase(bool encrypted)
{
    static const std::string plain = [] {
        const std::string path = databasePath(false, "filled");
        insertRows(path, false);
        return path;
    }();
    static const std::string encryptedPath = [] {
        const std::string path = databasePath(true, "filled");
        insertRows(path, true);
        return path;
    }();
    return encrypted ? encryptedPath : plain;
}

// Reopens the connection, then reads every row; returns milliseconds.
double coldScan(bool encrypted)
{
    const std::string &path = filledDatabase(encrypted);
    const auto start = Clock::now();
    sqlite3 *db = openDatabase(path, encrypted);
    sqlite3_stmt *scan = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT id, data FROM clip", -1, &scan, nullptr), db, "prepare");
    long long bytes = 0;
    int rc;
    while ((rc = sqlite3_step(scan)) == SQLITE_ROW) {
        sqlite3_column_blob(scan, 1);
        bytes += sqlite3_column_bytes(scan, 1);
    }
    check(rc, db, "scan");
    sqlite3_finalize(scan);
    sqlite3_close(db);
    const double elapsed = millisecondsSince(start);
    if (bytes != static_cast<long long>(rowCount()) * rowBytes)
        std::abort();
    return elapsed;
}

// 10,000 lookups by id on a freshly opened connection; returns milliseconds.
double pointReads(bool encrypted)
{
    const std::string &path = filledDatabase(encrypted);
    sqlite3 *db = openDatabase(path, encrypted);
    sqlite3_stmt *lookup = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT data FROM clip WHERE id = ?", -1, &lookup, nullptr), db, "prepare");
    std::mt19937 random(11);
    std::uniform_int_distribution<int> ids(1, rowCount());
    long long bytes = 0;
    const auto start = Clock::now();
    for (int i = 0; i < rowCount(); ++i) {
        sqlite3_bind_int(lookup, 1, ids(random));
        check(sqlite3_step(lookup), db, "lookup");
        bytes += sqlite3_column_bytes(lookup, 0);
        sqlite3_reset(lookup);
    }
    const double elapsed = millisecondsSince(start);
    sqlite3_finalize(lookup);
    sqlite3_close(db);
    if (bytes != static_cast<long long>(rowCount()) * rowBytes)
        std::abort();
    return elapsed;
}

template <typename Run>
void compare(benchmark::State &state, Run run)
{
    EncryptedVfs::ensureRegistered();
    double plain = 0;
    double encrypted = 0;
    bool encryptedFirst = false;
    for (auto _ : state) {
        // Alternate the order so neither side always runs on a warmer machine.
        double plainRun;
        double encryptedRun;
        if (encryptedFirst) {
            encryptedRun = run(true);
            plainRun = run(false);
        } else {
            plainRun = run(false);
            encryptedRun = run(true);
        }
        encryptedFirst = !encryptedFirst;
        plain += plainRun;
        encrypted += encryptedRun;
        state.SetIterationTime((plainRun + encryptedRun) / 1000.0);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain / runs;
    state.counters["encrypted_ms"] = encrypted / runs;
    state.counters["ratio"] = plain > 0 ? encrypted / plain : 0;
}

void BM_Insert10kRowsOneTransaction(benchmark::State &state)
{
    compare(state, [](bool encrypted) { return insertRows(databasePath(encrypted, "insert"), encrypted); });
}

void BM_ColdFullScan(benchmark::State &state)
{
    compare(state, coldScan);
}

void BM_PointReads10k(benchmark::State &state)
{
    compare(state, pointReads);
}

} // namespace

BENCHMARK(BM_Insert10kRowsOneTransaction)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdFullScan)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointReads10k)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (bool encrypted : {false, true}) {
        for (const char *name : {"insert", "filled"})
            removeDatabase(databasePath(encrypted, name));
    }
    std::remove(scratchFolder().c_str());
    return 0;
}
