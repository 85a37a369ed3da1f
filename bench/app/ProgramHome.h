#pragma once

#include "storage/ClipCorpus.h"

#include "linux/SecretServiceKeychain.h"
#include "linux/SystemClock.h"
#include "storage/KeychainKeyProvider.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

// The environment that points the built program at a home of its own in `dir`.
inline QProcessEnvironment programEnvironment(const QTemporaryDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The benchmarks follow the program by its debugging lines (each copy read and stored).
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("app.quorvane.*.debug=true"));
    return env;
}

// The program runs on the X display and reads its key from the keyring that
// scripts/with-services.sh provides; without them a benchmark says so and stops.
inline bool servicesMissing(benchmark::State &state)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    state.SkipWithError("needs the X display and keyring of scripts/with-services.sh");
    return true;
}

// Reads what `process` says (on standard error, else standard output) into `seen` until
// it holds `text`; false when the process ended or `timeoutMs` passed first.
inline bool waitForLine(QProcess &process, const QByteArray &text, QByteArray &seen, bool standardError = true,
                        int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!seen.contains(text)) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        process.waitForReadyRead(5);
        seen += standardError ? process.readAllStandardError() : process.readAllStandardOutput();
    }
    return true;
}

// A home for the built program whose store holds `count` corpus clips, encrypted with
// a key in the session's keyring (scripts/with-services.sh provides one).
struct ProgramHome
{
    explicit ProgramHome(int count)
    {
        QDir(dir.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString store = dir.filePath(QStringLiteral("data/Quorvane/clips.sqlite"));
        QDir().mkpath(QFileInfo(store).path());
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        ClipDatabase database(store, key, clock);
        ClipRepository repository(database);
        ClipCorpus corpus(7);
        const double seconds = corpus.fill(database, repository, count);
        clips = repository.count();
        std::fprintf(stderr, "built %lld clips in %.1f s\n", static_cast<long long>(clips), seconds);
    }

    QProcessEnvironment environment() const { return programEnvironment(dir); }

    QTemporaryDir dir;
    qint64 clips = 0;
};

// What a running program has said on standard error, read as it comes.
class ProgramLog
{
public:
    explicit ProgramLog(QProcess &process) : m_process(process) {}

    // Waits until `text` has been said `times` times in all; false when the program
    // ended or `timeoutMs` passed first (0: whether it has been said by now).
    bool waitFor(const QByteArray &text, qsizetype times = 1, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        m_seen += m_process.readAllStandardError();
        while (count(text) < times) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            m_process.waitForReadyRead(5);
            m_seen += m_process.readAllStandardError();
        }
        return true;
    }

    const QByteArray &seen() const { return m_seen; }

private:
    // How often `text` has been said; only what came since the last count of the same
    // text is searched, so a long run does not read its whole log on every wait.
    qsizetype count(const QByteArray &text)
    {
        if (text != m_counted) {
            m_counted = text;
            m_found = 0;
            m_searchedTo = 0;
        }
        for (qsizetype at = m_seen.indexOf(text, m_searchedTo); at >= 0; at = m_seen.indexOf(text, m_searchedTo)) {
            ++m_found;
            m_searchedTo = at + text.size();
        }
        // A text cut at the end of what came so far is searched again next time.
        m_searchedTo = std::max(m_searchedTo, m_seen.size() - text.size() + 1);
        return m_found;
    }

    QProcess &m_process;
    QByteArray m_seen;
    QByteArray m_counted;
    qsizetype m_found = 0;
    qsizetype m_searchedTo = 0;
};

// The CPU time a process has used so far, all its threads, in milliseconds.
inline double processCpuMilliseconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// Resident memory of a process in MB: now ("VmRSS"), or the most it has had ("VmHWM").
inline double residentMegabytes(qint64 pid, const QByteArray &field = "VmRSS")
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}
