#include "BenchSmoke.h"
#include "storage/vfs/EncryptedVfs.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Encrypted (our VFS) against plain SQLite on the same work and the same bytes, same
// settings (WAL, temp_store MEMORY, no auto-vacuum). Every run does both sides slice
// by slice, in turns; rows and lookups are made before any timing starts. The
// counters give milliseconds per run and the ratio encrypted / plain; the medians
// of the five repetitions are the figures to read. Afterwards both sides' files are
// read again side by side, and a benchmark whose encrypted side gives other rows
// fails.
namespace {

const char *const keyStatement =
    "PRAGMA key = \"x'2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe'\"";
constexpr int rowBytes = 1024;
constexpr const char *scanSql = "SELECT id, data FROM clip";
constexpr const char *lookupSql = "SELECT data FROM clip WHERE id = ?";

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
    // Debian's SQLite makes new files auto-vacuum; ours never are. A sync per commit
    // would bury what the encryption costs a commit under what the disk costs.
    check(sqlite3_exec(db,
                       "PRAGMA auto_vacuum = NONE; PRAGMA journal_mode = WAL; PRAGMA temp_store = MEMORY;"
                       "PRAGMA synchronous = NORMAL",
                       nullptr, nullptr, nullptr),
          db, "settings");
    return db;
}

// Milliseconds each side spent.
struct Times
{
    double plain = 0;
    double encrypted = 0;
    bool sameBytes = true; // both sides read every row's bytes
};

// Runs work(encrypted, slice) for every slice on both sides, a slice of one side
// then the same slice of the other, so that a change in the machine's load meets
// both sides alike. Which side goes first changes from run to run.
template <typename Work>
Times interleave(int slices, Work work)
{
    static bool encryptedFirst = false;
    encryptedFirst = !encryptedFirst;
    Times times;
    for (int slice = 0; slice < slices; ++slice) {
        for (const bool encrypted : {encryptedFirst, !encryptedFirst}) {
            const auto start = Clock::now();
            work(encrypted, slice);
            (encrypted ? times.encrypted : times.plain) += millisecondsSince(start);
        }
    }
    return times;
}

constexpr int slices = 20;

// One connection per side with one prepared statement.
struct Side
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;

    void prepare(const char *sql) { check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db, "prepare"); }
    void exec(const char *sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }
    void close()
    {
        sqlite3_finalize(statement);
        sqlite3_close(db);
        statement = nullptr;
        db = nullptr;
    }
};

void insertSlice(Side &side, int slice)
{
    const auto &data = rows();
    const size_t perSlice = (data.size() + slices - 1) / slices;
    for (size_t i = size_t(slice) * perSlice; i < std::min(data.size(), size_t(slice + 1) * perSlice); ++i) {
        sqlite3_bind_blob(side.statement, 1, data[i].data(), rowBytes, SQLITE_STATIC);
        check(sqlite3_step(side.statement), side.db, "insert");
        sqlite3_reset(side.statement);
    }
}

// 10,000 rows of 1 KB into a new file per side, in one transaction or each in its
// own; returns milliseconds per side.
Times insertRows(const char *name, bool oneTransaction)
{
    Side sides[2];
    for (const bool encrypted : {false, true}) {
        const std::string path = databasePath(encrypted, name);
        removeDatabase(path);
        Side &side = sides[encrypted];
        side.db = openDatabase(path, encrypted);
        side.exec("CREATE TABLE clip(id INTEGER PRIMARY KEY, data BLOB NOT NULL)");
        side.prepare("INSERT INTO clip(data) VALUES (?)");
    }
    const Times times = interleave(slices, [&](bool encrypted, int slice) {
        Side &side = sides[encrypted];
        if (oneTransaction && slice == 0)
            side.exec("BEGIN");
        insertSlice(side, slice);
        if (oneTransaction && slice == slices - 1)
            side.exec("COMMIT");
    });
    for (Side &side : sides)
        side.close();
    return times;
}

// A filled and checkpointed file per side, made once.
const std::string &filledDatabase(bool encrypted)
{
    static const bool filled = [] {
        insertRows("filled", true);
        return true;
    }();
    (void)filled;
    static const std::string paths[2] = {databasePath(false, "filled"), databasePath(true, "filled")};
    return paths[encrypted];
}

// Opens a new connection per side and reads every row; returns milliseconds per
// side, opening included.
Times coldScan()
{
    Side sides[2];
    long long bytes[2] = {0, 0};
    const int perSlice = (rowCount() + slices - 1) / slices;
    const Times times = interleave(slices, [&](bool encrypted, int slice) {
        Side &side = sides[encrypted];
        if (slice == 0) {
            side.db = openDatabase(filledDatabase(encrypted), encrypted);
            side.prepare(scanSql);
        }
        for (int i = 0; i < perSlice && sqlite3_step(side.statement) == SQLITE_ROW; ++i) {
            sqlite3_column_blob(side.statement, 1);
            bytes[encrypted] += sqlite3_column_bytes(side.statement, 1);
        }
    });
    for (Side &side : sides)
        side.close();
    Times result = times;
    result.sameBytes = bytes[0] == static_cast<long long>(rowCount()) * rowBytes && bytes[1] == bytes[0];
    return result;
}

// The ids every lookup run asks for, the same for both sides.
const std::vector<int> &lookupIds()
{
    static const std::vector<int> ids = [] {
        std::vector<int> made(static_cast<size_t>(rowCount()));
        std::mt19937 random(11);
        std::uniform_int_distribution<int> id(1, rowCount());
        for (int &value : made)
            value = id(random);
        return made;
    }();
    return ids;
}

// 10,000 lookups by id on a freshly opened connection per side; returns
// milliseconds per side.
Times pointReads()
{
    const std::vector<int> &ids = lookupIds();
    Side sides[2];
    for (const bool encrypted : {false, true}) {
        sides[encrypted].db = openDatabase(filledDatabase(encrypted), encrypted);
        sides[encrypted].prepare(lookupSql);
    }
    long long bytes[2] = {0, 0};
    const size_t perSlice = (ids.size() + slices - 1) / slices;
    const Times times = interleave(slices, [&](bool encrypted, int slice) {
        Side &side = sides[encrypted];
        for (size_t i = size_t(slice) * perSlice; i < std::min(ids.size(), size_t(slice + 1) * perSlice); ++i) {
            sqlite3_bind_int(side.statement, 1, ids[i]);
            check(sqlite3_step(side.statement), side.db, "lookup");
            sqlite3_column_blob(side.statement, 0);
            bytes[encrypted] += sqlite3_column_bytes(side.statement, 0);
            sqlite3_reset(side.statement);
        }
    });
    for (Side &side : sides)
        side.close();
    Times result = times;
    result.sameBytes = bytes[0] == static_cast<long long>(rowCount()) * rowBytes && bytes[1] == bytes[0];
    return result;
}

// Reads both sides' files of `name` on new connections with `sql`, row by row and
// side by side (each lookup id bound in turn when `ids` is given), and describes
// the first difference; empty when every row is the same.
std::string firstDifference(const std::string &plainPath, const std::string &encryptedPath, const char *sql,
                            const std::vector<int> *ids)
{
    Side sides[2];
    for (const bool encrypted : {false, true}) {
        sides[encrypted].db = openDatabase(encrypted ? encryptedPath : plainPath, encrypted);
        sides[encrypted].prepare(sql);
    }
    std::string difference;
    const size_t lookups = ids ? ids->size() : 1;
    for (size_t lookup = 0; lookup < lookups && difference.empty(); ++lookup) {
        for (Side &side : sides) {
            if (ids)
                sqlite3_bind_int(side.statement, 1, (*ids)[lookup]);
        }
        for (long long row = 0; difference.empty(); ++row) {
            const int plainRc = sqlite3_step(sides[0].statement);
            const int encryptedRc = sqlite3_step(sides[1].statement);
            if (plainRc != encryptedRc) {
                difference = "row " + std::to_string(row) + ": step gives " + std::to_string(plainRc) + " plain, "
                    + std::to_string(encryptedRc) + " encrypted (" + sqlite3_errmsg(sides[1].db) + ")";
            } else if (plainRc != SQLITE_ROW) {
                break;
            }
            for (int column = 0; difference.empty() && column < sqlite3_column_count(sides[0].statement); ++column) {
                const void *plain = sqlite3_column_blob(sides[0].statement, column);
                const void *encrypted = sqlite3_column_blob(sides[1].statement, column);
                const int size = sqlite3_column_bytes(sides[0].statement, column);
                if (size != sqlite3_column_bytes(sides[1].statement, column)
                    || (size > 0 && std::memcmp(plain, encrypted, size_t(size)) != 0))
                    difference = "row " + std::to_string(row) + ", column " + std::to_string(column) + " differs";
            }
        }
        for (Side &side : sides)
            sqlite3_reset(side.statement);
    }
    for (Side &side : sides)
        side.close();
    return difference;
}

template <typename Run>
void compare(benchmark::State &state, Run run)
{
    EncryptedVfs::ensureRegistered();
    rows();
    filledDatabase(false);
    double plain = 0;
    double encrypted = 0;
    for (auto _ : state) {
        const Times times = run();
        if (!times.sameBytes) {
            state.SkipWithError("encrypted and plain sides read different amounts of data");
            break;
        }
        plain += times.plain;
        encrypted += times.encrypted;
        state.SetIterationTime((times.plain + times.encrypted) / 1000.0);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain / runs;
    state.counters["encrypted_ms"] = encrypted / runs;
    state.counters["ratio"] = plain > 0 ? encrypted / plain : 0;
}

// The timed runs count bytes only; this reads what they read, on new connections,
// and fails the benchmark when the encrypted side gives other rows than the plain.
void checkSameRows(benchmark::State &state, const char *name, const char *sql, const std::vector<int> *ids = nullptr)
{
    const std::string difference = firstDifference(databasePath(false, name), databasePath(true, name), sql, ids);
    if (!difference.empty())
        state.SkipWithError(("encrypted and plain rows differ: " + difference).c_str());
}

void BM_Insert10kRowsOneTransaction(benchmark::State &state)
{
    compare(state, [] { return insertRows("insert", true); });
    checkSameRows(state, "insert", scanSql);
}

void BM_Insert10kRowsOneTransactionEach(benchmark::State &state)
{
    compare(state, [] { return insertRows("insert", false); });
    checkSameRows(state, "insert", scanSql);
}

void BM_ColdFullScan(benchmark::State &state)
{
    compare(state, coldScan);
    checkSameRows(state, "filled", scanSql);
}

void BM_PointReads10k(benchmark::State &state)
{
    compare(state, pointReads);
    checkSameRows(state, "filled", lookupSql, &lookupIds());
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
