// The built program as a user meets it: started in a fresh home under the real X
// server, copying with xclip, quitting by signal, refusing a damaged store, and
// handing over to the copy already running.
#include "PasteTargetProcess.h"
#include "WindowManagerProcess.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "platform/linux/SystemClock.h"
#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "storage/KeychainKeyProvider.h"
#include "storage/NewClip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {
constexpr int startTimeoutMs = 15000;

// A private home: data, settings and the runtime folder (lock and socket) of its own.
struct Home
{
    QTemporaryDir dir;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        // The program picks X11 itself.
        env.remove("QT_QPA_PLATFORM");
        return env;
    }
    QString storePath() const { return dir.filePath("data/Quorvane/clips.sqlite"); }
    QString configPath() const { return dir.filePath("config/Quorvane/Quorvane.conf"); }
    // A user who went through the walkthrough before: capture starts at once.
    void completeOnboarding() const { QSettings(configPath(), QSettings::IniFormat).setValue("onboarding.completed", "true"); }

    Home()
    {
        QDir(dir.path()).mkpath("runtime");
        QFile::setPermissions(dir.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

// The program running in a home, with what it said on standard error so far.
struct Program
{
    QProcess process;
    QString err;

    explicit Program(const Home &home)
    {
        process.setProcessEnvironment(home.environment());
        process.start(QStringLiteral(QUORVANE_PROGRAM), {});
    }
    QString errors()
    {
        err += QString::fromUtf8(process.readAllStandardError());
        return err;
    }
    // Waits until standard error holds `text`, or the program ended.
    bool waitFor(const QString &text, int timeoutMs = startTimeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!errors().contains(text)) {
            if (process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            process.waitForReadyRead(100);
        }
        return true;
    }
    bool quitBySignal()
    {
        ::kill(process.processId(), SIGTERM);
        return process.waitForFinished(10000);
    }
};

void copyText(const Home &home, const QString &text)
{
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(text.toUtf8());
    file.close();
    QProcess xclip;
    xclip.setProcessEnvironment(home.environment());
    // xclip stays behind to serve the selection; keep it off our pipes.
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    xclip.start("xclip", {"-selection", "clipboard", "-i", file.fileName()});
    QVERIFY(xclip.waitForFinished(5000));
    QCOMPARE(xclip.exitCode(), 0);
}

// Runs xdotool on the home's display; its output, or none when it failed.
std::optional<QByteArray> xdotool(const Home &home, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.start("xdotool", arguments);
    if (!process.waitForFinished(startTimeoutMs) || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput().trimmed();
}

// Opens the panel by the global shortcut; true once it is shown and has the keyboard.
bool openPanelByShortcut(const Home &home)
{
    if (!xdotool(home, {"key", "super+shift+v"}))
        return false;
    const std::optional<QByteArray> panel = xdotool(home, {"search", "--sync", "--onlyvisible", "--name", "^Quorvane$"});
    return panel && QTest::qWaitFor([&] { return xdotool(home, {"getactivewindow"}) == panel; }, startTimeoutMs);
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

std::optional<ClipRecord> findClip(ClipRepository &repository, const std::function<bool(const ClipRecord &)> &match)
{
    for (const ClipRecord &record : repository.recentClips(50))
        if (match(record))
            return record;
    return std::nullopt;
}
}

class tst_Program : public QObject
{
    Q_OBJECT

    // One window manager for the tests that need one, kept until the end: an openbox
    // started right after another was stopped did not always come up.
    WindowManagerProcess m_windowManager;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X server of the test command");
        if (QStandardPaths::findExecutable("xclip").isEmpty())
            QSKIP("needs xclip");
    }

    void emptyHomeShowsTheWalkthroughAndCapturesNothingUntilItEnds()
    {
        Home home;
        Program program(home);
        QVERIFY2(program.waitFor("capture waits for the first-run walkthrough"), qPrintable(program.errors()));
        QProcess search;
        search.setProcessEnvironment(home.environment());
        search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "Welcome to Quorvane"});
        QVERIFY(search.waitForFinished(startTimeoutMs));
        QCOMPARE(search.exitCode(), 0);

        copyText(home, "copied during the walkthrough");
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        ClipDatabase reader(home.storePath(), key, clock);
        QCOMPARE(ClipRepository(reader).count(), 0);
        QVERIFY(!QSettings(home.configPath(), QSettings::IniFormat).value("onboarding.completed").toBool());
    }

    void capturesCopiesKeepsSecretsMaskedAndQuitsCleanOnSigterm()
    {
        Home home;
        home.completeOnboarding();
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));

        // A second reader over the same store, as another process would open it.
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        auto reader = std::make_unique<ClipDatabase>(home.storePath(), key, clock);
        ClipRepository repository(*reader);

        const QString note = "note " + QUuid::createUuid().toString(QUuid::WithoutBraces);
        copyText(home, note);
        QTRY_VERIFY_WITH_TIMEOUT(findClip(repository, [&](const ClipRecord &r) { return r.text == note; }), 10000);

        const QString body = "MIIEowIBAAKCAQEA" + QUuid::createUuid().toString(QUuid::Id128).repeated(4);
        const QString secret = "-----BEGIN RSA PRIVATE KEY-----\n" + body + "\n-----END RSA PRIVATE KEY-----\n";
        copyText(home, secret);
        QTRY_VERIFY_WITH_TIMEOUT(findClip(repository, [](const ClipRecord &r) { return r.sensitive; }), 10000);
        const ClipRecord caught = *findClip(repository, [](const ClipRecord &r) { return r.sensitive; });
        QVERIFY(caught.maskedPreview);
        QVERIFY(!caught.maskedPreview->contains(body));
        QVERIFY(caught.expiresAt);

        // The reader stays open, so only the program's own checkpoint empties the log.
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        const QFileInfo wal(home.storePath() + "-wal");
        QVERIFY2(!wal.exists() || wal.size() == 0, qPrintable(QString::number(wal.size())));
        QVERIFY(findClip(repository, [&](const ClipRecord &r) { return r.text == note; }));
    }

    void theShortcutOpensThePanelAndAQueryPastesIntoTheWindowInFront()
    {
        QVERIFY2(m_windowManager.ensureRunning(), "openbox is needed for this test");
        PasteTargetProcess target;
        QVERIFY(target.start(QStringLiteral(QUORVANE_PASTE_TARGET)));

        Home home;
        home.completeOnboarding();
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        ClipDatabase reader(home.storePath(), key, clock);
        ClipRepository repository(reader);
        const QString text = "pasted by the program " + QUuid::createUuid().toString(QUuid::Id128).left(8) + " 4711";
        copyText(home, text);
        QTRY_VERIFY_WITH_TIMEOUT(findClip(repository, [&](const ClipRecord &r) { return r.text == text; }), 10000);

        const auto xdotool = [&](const QStringList &arguments) {
            QProcess process;
            process.setProcessEnvironment(home.environment());
            process.start("xdotool", arguments);
            return process.waitForFinished(startTimeoutMs) && process.exitCode() == 0;
        };
        // A window manager busy with other windows may miss one activation: ask until it holds.
        const QString targetWindow = QString::number(target.windowA);
        const auto targetIsActive = [&] {
            QProcess active;
            active.setProcessEnvironment(home.environment());
            active.start("xdotool", {"getactivewindow"});
            return active.waitForFinished(startTimeoutMs) && active.readAllStandardOutput().trimmed() == targetWindow;
        };
        QTRY_VERIFY_WITH_TIMEOUT((xdotool({"windowactivate", targetWindow}), targetIsActive()), 15000);
        QVERIFY(xdotool({"key", "super+shift+v"}));
        QVERIFY(xdotool({"search", "--sync", "--onlyvisible", "--name", "^Quorvane$"}));
        QVERIFY(xdotool({"type", "--delay", "40", "4711"}));
        // The search runs at once on the paste key, so no wait for its debounce.
        QVERIFY(xdotool({"key", "ctrl+Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(target.text('A'), text, 15000);
        // The paste key is logged; the shortcut and the keys typed into the search field are not.
        const QRegularExpression pasteLine("key handled keyCode=[1-9][0-9]* mods=ctrl action=paste\n");
        QVERIFY2(program.errors().contains(pasteLine), qPrintable(program.errors()));
        QCOMPARE(program.errors().count("key handled"), 1);
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
    }

    // Alt+Z in the panel is stored at once and read at the next start.
    void theWrapChoiceSurvivesARestart()
    {
        QVERIFY2(m_windowManager.ensureRunning(), "openbox is needed for this test");
        Home home;
        home.completeOnboarding();
        const auto stored = [&] {
            return QSettings(home.configPath(), QSettings::IniFormat).value("previewWrap").toString();
        };
        // Wrapped by default: the first Alt+Z turns it off, the one after the restart on.
        for (const QString expected : {QStringLiteral("false"), QStringLiteral("true")}) {
            Program program(home);
            QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
            QVERIFY(openPanelByShortcut(home));
            QVERIFY(xdotool(home, {"key", "alt+z"}));
            QTRY_COMPARE_WITH_TIMEOUT(stored(), expected, 10000);
            QVERIFY(program.quitBySignal());
            QCOMPARE(program.process.exitCode(), 0);
        }
    }

    void startWithClipsPrunesByRetentionKeepsPinnedAndRecordsAtOnce()
    {
        Home home;
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        const QDateTime now = clock.now();
        {
            ClipDatabase seed(home.storePath(), key, clock);
            ClipRepository repository(seed);
            repository.insert(NewClip{"text", QStringLiteral("old note")}, now.addDays(-2), true);
            const ClipRecord pinned = repository.insert(NewClip{"text", QStringLiteral("old pinned")}, now.addDays(-2), true);
            repository.setPinned(*pinned.id, true);
            repository.insert(NewClip{"text", QStringLiteral("fresh note")}, now.addSecs(-60), true);
        }
        const QString config = home.dir.filePath("config/Quorvane/Quorvane.conf");
        {
            QSettings settings(config, QSettings::IniFormat);
            settings.setValue("settings.retention", "day1");
        }

        // Clips in the store: no walkthrough, capture runs at once.
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        ClipDatabase reader(home.storePath(), key, clock);
        ClipRepository repository(reader);
        const auto texts = [&] {
            QStringList list;
            for (const ClipRecord &record : repository.recentClips(50))
                list << record.text.value_or(QString());
            list.sort();
            return list;
        };
        QTRY_COMPARE_WITH_TIMEOUT(texts(), (QStringList{"fresh note", "old pinned"}), 10000);

        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
        const QFileInfo wal(home.storePath() + "-wal");
        QVERIFY2(!wal.exists() || wal.size() == 0, qPrintable(QString::number(wal.size())));
        QCOMPARE(QSettings(config, QSettings::IniFormat).value("onboarding.completed").toString(), QStringLiteral("true"));
    }

    void killedDuringABurstOfCopiesLosesNoCommittedClipAndStartsCleanAgain()
    {
        Home home;
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        const QString tag = QUuid::createUuid().toString(QUuid::Id128);
        const auto burstTexts = [&](ClipRepository &repository) {
            QSet<QString> texts;
            for (const ClipRecord &record : repository.recentClips(200))
                if (record.text && record.text->startsWith("burst " + tag))
                    texts.insert(*record.text);
            return texts;
        };

        QSet<QString> committed;
        home.completeOnboarding();
        {
            Program program(home);
            QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
            ClipDatabase reader(home.storePath(), key, clock);
            ClipRepository repository(reader);
            // Paced on what the program committed, not on how fast this machine copies:
            // each copy is waited for, then one more is made and the process dies at once.
            for (int copied = 0; copied < 5; ++copied) {
                const QString text = QStringLiteral("burst %1 %2").arg(tag).arg(copied);
                copyText(home, text);
                QTRY_VERIFY2_WITH_TIMEOUT(burstTexts(repository).contains(text), qPrintable(program.errors()), 10000);
            }
            committed = burstTexts(repository);
            QCOMPARE(committed.size(), 5);
            copyText(home, QStringLiteral("burst %1 5").arg(tag));
            ::kill(program.process.processId(), SIGKILL);
            QVERIFY(program.process.waitForFinished(10000));
            QCOMPARE(program.process.exitStatus(), QProcess::CrashExit);
        }

        // The next start recovers the log and goes on capturing.
        Program again(home);
        QVERIFY2(again.waitFor("capture running"), qPrintable(again.errors()));
        ClipDatabase reader(home.storePath(), key, clock);
        ClipRepository repository(reader);
        const QSet<QString> after = burstTexts(repository);
        QVERIFY2(after.contains(committed), qPrintable(QStringList(committed.values()).join(", ")));
        const QString later = "after the crash " + tag;
        copyText(home, later);
        QTRY_VERIFY_WITH_TIMEOUT(findClip(repository, [&](const ClipRecord &r) { return r.text == later; }), 10000);
        QVERIFY(again.quitBySignal());
        QCOMPARE(again.process.exitCode(), 0);
    }

    void randomBytesAsTheStoreQuitWithTheFailureAndStayUntouched()
    {
        Home home;
        QVERIFY(QDir().mkpath(QFileInfo(home.storePath()).path()));
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        {
            QFile file(home.storePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(noise);
        }
        const QByteArray before = fileHash(home.storePath());

        Program program(home);
        QVERIFY2(program.waitFor("can’t open its encrypted history"), qPrintable(program.errors()));
        QVERIFY(!program.errors().contains("capture running"));
        // The alert waits for its "Quit"; a signal closes it the same way.
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 1);
        QCOMPARE(fileHash(home.storePath()), before);
        QVERIFY(!QFileInfo(home.storePath() + "-wal").exists() || QFileInfo(home.storePath() + "-wal").size() == 0);
    }

    void secondStartHandsOverAndTheFirstKeepsRunning()
    {
        Home home;
        home.completeOnboarding();
        Program first(home);
        QVERIFY2(first.waitFor("capture running"), qPrintable(first.errors()));

        QProcess second;
        second.setProcessEnvironment(home.environment());
        second.start(QStringLiteral(QUORVANE_PROGRAM), {});
        QVERIFY(second.waitForFinished(startTimeoutMs));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(QString::fromUtf8(second.readAllStandardError()).contains("already running"));

        // The running copy shows its panel.
        QProcess search;
        search.setProcessEnvironment(home.environment());
        search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Quorvane$"});
        QVERIFY(search.waitForFinished(startTimeoutMs));
        QCOMPARE(search.exitCode(), 0);
        QCOMPARE(first.process.state(), QProcess::Running);
        QVERIFY(first.quitBySignal());
        QCOMPARE(first.process.exitCode(), 0);
    }

    void noDisplaySaysSoAndQuits()
    {
        Home home;
        QProcess program;
        QProcessEnvironment env = home.environment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUORVANE_PROGRAM), {});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 2);
        QVERIFY(QString::fromUtf8(program.readAllStandardError()).contains("no X11 display"));
        QVERIFY(!QFileInfo::exists(home.storePath()));
    }
};

QTEST_GUILESS_MAIN(tst_Program)
#include "tst_Program.moc"
