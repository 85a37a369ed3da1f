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

// Encrypted (our VFS) against plain SQLite on the same work and the same bytes, same
// settings (WAL, temp_store MEMORY, no auto-vacuum). Each iteration runs both, in
// turns; rows are made before any timing starts. The counters give milliseconds per
// run and the ratio encrypted / plain; run with --benchmark_repetitions=5 (the
// default here) and read the medians.
namespace {

const char *const keyStatement =
    "PRAGMA key = \"x'2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe'\"";
constexpr int rowBytes = 1024;

int rowCount()
{
    return benchSize(10000, 200);
}

using Clock = std::chrono::steady_clock;

// The rows every insert writes, the same bytes for both sides.
const std::vector<std::vector<unsigned char>> &rows()
{
    static const std::vector<std::vector<unsigned char>> made = [] {
        std::vector<std::vector<unsigned char>> all(static_cast<size_t>(rowCount()), std::vector<unsigned char>(rowBytes));
        std::mt19937 random(7);
        for (auto &row : all) {
            for (unsigned char &byte : row)
                byte = static_cast<unsigned char>(random());
        }
        return all;
    }();
    return made;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const std::string &scratchFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/quorvane-bench-vfs-XXXXXX";
        const char *made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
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
    // Debian's SQLite makes new files auto-vacuum; ours never are. A sync per commit
    // would bury what the encryption costs a commit under what the disk costs.
    check(sqlite3_exec(db,
                       "PRAGMA auto_vacuum = NONE; PRAGMA journal_mode = WAL; PRAGMA temp_store = MEMORY;"
                       "PRAGMA synchronous = NORMAL",
                       nullptr, nullptr, nullptr),
          db, "settings");
    return db;
}

// 10,000 rows of 1 KB into a new file, in one transaction or each in its own;
// returns milliseconds.
double insertRows(const std::string &path, bool encrypted, bool oneTransaction = true)
{
    removeDatabase(path);
    const auto &data = rows();
    sqlite3 *db = openDatabase(path, encrypted);
    check(sqlite3_exec(db, "CREATE TABLE clip(id INTEGER PRIMARY KEY, data BLOB NOT NULL)", nullptr, nullptr, nullptr),
          db, "create");
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO clip(data) VALUES (?)", -1, &insert, nullptr), db, "prepare");

    const auto start = Clock::now();
    if (oneTransaction)
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (const auto &row : data) {
        sqlite3_bind_blob(insert, 1, row.data(), rowBytes, SQLITE_STATIC);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    if (oneTransaction)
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
    static const std::vector<int> ids = [] {
        std::vector<int> made(static_cast<size_t>(rowCount()));
        std::mt19937 random(11);
        std::uniform_int_distribution<int> id(1, rowCount());
        for (int &value : made)
            value = id(random);
        return made;
    }();
    long long bytes = 0;
    const auto start = Clock::now();
    for (const int id : ids) {
        sqlite3_bind_int(lookup, 1, id);
        check(sqlite3_step(lookup), db, "lookup");
        sqlite3_column_blob(lookup, 0);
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
    rows();
    double plain = 0;
    double encrypted = 0;
    // Kept across repetitions, so that neither side always goes first.
    static bool encryptedFirst = false;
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

void BM_Insert10kRowsOneTransactionEach(benchmark::State &state)
{
    compare(state, [](bool encrypted) { return insertRows(databasePath(encrypted, "insert"), encrypted, false); });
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

// Five repetitions of a few runs each; the medians are the figures to read.
void configure(benchmark::internal::Benchmark *benchmark)
{
    benchmark->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
    if (benchSmoke())
        benchmark->Iterations(1);
}

BENCHMARK(BM_Insert10kRowsOneTransaction)->Apply(configure);
BENCHMARK(BM_Insert10kRowsOneTransactionEach)->Apply(configure);
BENCHMARK(BM_ColdFullScan)->Apply(configure);
BENCHMARK(BM_PointReads10k)->Apply(configure);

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
