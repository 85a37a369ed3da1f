// Copies made by another process reach the encrypted store through the real clipboard,
// guarded, exactly as the capture service decides.
#include "capture/ClipCaptureService.h"
#include "guard/GuardSettings.h"
#include "linux/SystemPasteboardAccess.h"
#include "search/ClipSearch.h"
#include "storage/ClipDatabase.h"
#include "store/ClipStore.h"
#include "storage/ClipRepository.h"
#include "storage/GuardLogRepository.h"
#include "storage/InMemoryKeyProvider.h"

#include "SessionLog.h"
#include "ClipboardOwnerContent.h"
#include "ClipboardOwnerProcess.h"
#include "FakeClock.h"
#include "HeldStoreWriter.h"
#include "TestServices.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Generous: a well-behaved owner on a busy machine may take seconds to answer. Each
// misbehaving owner's case waits the answer time out once.
const SystemPasteboardAccess::ReadLimits testLimits{10000ms, 60000ms, 256 * 1024 * 1024};
const QString owner = QStringLiteral("org.example.Owner");

} // namespace

class tst_ClipCaptureServiceX11 : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<SystemPasteboardAccess> m_access;
    std::unique_ptr<ClipboardOwnerProcess> m_owner;
    std::unique_ptr<QTemporaryDir> m_folder;
    InMemoryKeyProvider m_keys{QByteArray(32, '\x42')};
    std::unique_ptr<ClipDatabase> m_database;
    std::unique_ptr<ClipStore> m_store;
    std::unique_ptr<ClipCaptureService> m_service;
    std::optional<QString> m_source = owner;
    FakeClock m_clock{QDateTime(QDate(2024, 5, 2), QTime(14, 0), Qt::UTC)};

    QString databasePath() const { return m_folder->filePath(QStringLiteral("clips.sqlite")); }

    void openStore()
    {
        m_database = std::make_unique<ClipDatabase>(databasePath(), m_keys, m_clock);
        m_store = std::make_unique<ClipStore>(*m_database);
        m_service = std::make_unique<ClipCaptureService>(*m_store, GuardSettings::defaults(), m_access, 500ms,
                                                         5000ms, [this] { return m_source; }, m_clock);
    }

    void closeStore()
    {
        m_service.reset();
        m_store.reset();
        m_database.reset();
    }

    // The stored clips, newest first, each whole (the list holds a long text only as its head).
    QList<ClipRecord> clips() const
    {
        const ClipRepository repository(*m_database);
        QList<ClipRecord> records = repository.recentClips(100);
        for (ClipRecord &record : records)
            if (record.textIsPartial())
                record = repository.record(*record.id).value_or(record);
        return records;
    }
    QList<GuardLogEntry> guardLog() const { return GuardLogRepository(*m_database).recent(100); }

    // Every byte the store keeps on disk: the database, its log and the sealed images.
    // Every file the store left in its folder, by path.
    QHash<QString, QByteArray> storedFiles() const
    {
        QHash<QString, QByteArray> files;
        QDirIterator found(m_folder->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (found.hasNext()) {
            QFile file(found.next());
            if (file.open(QIODevice::ReadOnly))
                files.insert(file.fileName(), file.readAll());
        }
        return files;
    }

    // The files among `files` that hold `bytes` in the clear.
    static QStringList holding(const QHash<QString, QByteArray> &files, const QByteArray &bytes)
    {
        QStringList paths;
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            if (file.value().contains(bytes))
                paths.append(file.key());
        }
        return paths;
    }

    bool copyFrom(const QString &mode) { return m_owner->start(mode); }

    // Until the capture thread has handled everything asked of it.
    bool settle(int deadlineMs = 60000) const
    {
        return QTest::qWaitFor([this] { return m_service->isIdle(); }, deadlineMs);
    }

    bool poll(int deadlineMs = 60000)
    {
        m_service->monitor().poll();
        return settle(deadlineMs);
    }

    // Until the latest change has been read, without waiting for its store.
    bool readLatestChange() const
    {
        return QTest::qWaitFor([this] {
            return m_service->monitor().lastChangeCount() == m_access->changeCount()
                   && !m_service->monitor().isBusy();
        }, 60000);
    }

    // Until the latest change has been read and everything read has been stored.
    bool settledOnLatestChange() const { return readLatestChange() && settle(); }

    // Runs `during` while another thread holds the store's writer, so that every store
    // waits meanwhile; the writer is let go also when `during` fails.
    template <typename During>
    bool whileTheWriterIsHeld(During during)
    {
        HeldStoreWriter writer(*m_database);
        return writer.isHeld() && during();
    }

    // A Tk application that copies each line written to it, keeping the clipboard.
    class TkOwner
    {
    public:
        bool start()
        {
            m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_process.start(QStringLiteral("wish"), {QStringLiteral(QUORVANE_TK_OWNER)});
            return m_process.waitForStarted(60000);
        }
        // Until the owner says it has copied `line`.
        bool copy(const QByteArray &line)
        {
            const qsizetype copies = m_said.count("copied\n");
            m_process.write(line + '\n');
            return QTest::qWaitFor([&] {
                m_said += m_process.readAllStandardOutput();
                return m_said.count("copied\n") > copies;
            }, 60000);
        }
        bool finish()
        {
            m_process.closeWriteChannel();
            return m_process.waitForFinished(60000);
        }

    private:
        QProcess m_process;
        QByteArray m_said;
    };

    // The stored texts, oldest first.
    QStringList texts() const
    {
        QStringList found;
        for (const ClipRecord &clip : clips())
            found.prepend(clip.text.value_or(QString()));
        return found;
    }

    // Moves the monitor's poll timer on by hand until the stored texts are `expected`.
    bool pollsUntil(const QStringList &expected)
    {
        return QTest::qWaitFor([&] {
            m_clock.advance(500ms);
            return settle() && texts() == expected;
        }, 60000);
    }

private slots:
    void initTestCase()
    {
        QUORVANE_REQUIRE_DISPLAY();
        m_access = std::make_shared<SystemPasteboardAccess>(QGuiApplication::clipboard(), testLimits);
        m_owner = std::make_unique<ClipboardOwnerProcess>(QStringLiteral(QUORVANE_CLIPBOARD_OWNER), *m_access);
    }

    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_source = owner;
        openStore();
    }

    void cleanup()
    {
        m_owner->stop();
        closeStore();
        m_folder.reset();
    }

    void cleanupTestCase()
    {
        m_owner.reset();
        m_access.reset();
    }

    void copiesLandAsTheyShould_data()
    {
        using namespace ClipboardOwnerContent;
        QTest::addColumn<QString>("mode");
        QTest::addColumn<std::optional<QString>>("source");
        QTest::addColumn<QString>("kind"); // empty: nothing stored
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("guardRule"); // empty: no guard-log entry

        const std::optional<QString> from = owner;
        QTest::newRow("plain text") << QStringLiteral("text") << from << QStringLiteral("text") << plainText() << QString();
        QTest::newRow("HTML with text") << QStringLiteral("html") << from << QStringLiteral("html") << htmlText()
                                        << QString();
        QTest::newRow("image") << QStringLiteral("png") << from << QStringLiteral("image")
                               << QStringLiteral("Image 64\u00D732") << QString();
        QTest::newRow("file list") << QStringLiteral("files") << from << QStringLiteral("file")
                                   << QStringLiteral("/tmp/quorvane owner/a b.txt\n/etc/hostname") << QString();
        QTest::newRow("password manager hint") << QStringLiteral("secret") << from << QString() << QString()
                                               << QStringLiteral("concealed");
        QTest::newRow("password manager hint that never answers")
            << QStringLiteral("hint-hang") << from << QString() << QString() << QStringLiteral("concealed");
        QTest::newRow("our own marker") << QStringLiteral("internal") << from << QString() << QString() << QString();
        QTest::newRow("text holding a cloud key")
            << QStringLiteral("cloud-key") << from << QStringLiteral("text") << textWithCloudKey()
            << QStringLiteral("aws-access-key-id");
        QTest::newRow("from an excluded application")
            << QStringLiteral("text") << std::optional(QStringLiteral("org.keepassxc.KeePassXC")) << QString()
            << QString() << QStringLiteral("excluded-app");
    }

    void copiesLandAsTheyShould()
    {
        QFETCH(QString, mode);
        QFETCH(std::optional<QString>, source);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, guardRule);

        m_source = source;
        QVERIFY(copyFrom(mode));
        QVERIFY(poll());
        m_owner->stop();

        const QList<GuardLogEntry> expectedLog = guardRule.isEmpty()
            ? QList<GuardLogEntry>{}
            : QList<GuardLogEntry>{GuardLogEntry{m_clock.now(), guardRule, source}};
        QCOMPARE(guardLog(), expectedLog);

        // Read back from the encrypted file by a store opened afresh.
        const QList<ClipRecord> before = clips();
        closeStore();
        const QHash<QString, QByteArray> onDisk = storedFiles();
        qsizetype storedSize = 0;
        for (const QByteArray &bytes : onDisk)
            storedSize += bytes.size();
        QVERIFY(storedSize > 0);
        if (!text.isEmpty()) {
            QCOMPARE(holding(onDisk, text.toUtf8()), QStringList());
            QCOMPARE(holding(onDisk, text.left(12).toUtf8()), QStringList());
        }
        QCOMPARE(holding(onDisk, QByteArray("\x89PNG")), QStringList());
        openStore();
        const QList<ClipRecord> stored = clips();
        QCOMPARE(stored, before);

        if (kind.isEmpty()) {
            QVERIFY(stored.isEmpty());
            return;
        }
        QCOMPARE(stored.size(), 1);
        const ClipRecord &clip = stored.first();
        QCOMPARE(clip.kind, kind);
        QCOMPARE(clip.text, std::optional(text));
        QCOMPARE(clip.sourceBundle, source);

        if (kind == u"html")
            QCOMPARE(clip.richBlob, std::optional(ClipboardOwnerContent::html().toUtf8()));
        if (kind == u"image") {
            const QByteArray png = m_database->imageStore().load(*clip.imagePath);
            QCOMPARE(png, encodeImage(ClipboardOwnerContent::image(), "png"));
        }

        const QList<ClipRecord> found = ClipSearch(*m_database).search(text.section(u' ', 0, 0), 10, 0);
        if (guardRule.isEmpty()) {
            QVERIFY(!clip.sensitive);
            QVERIFY(!clip.maskedPreview);
            if (kind != u"image")
                QCOMPARE(found.size(), 1);
        } else {
            // A caught secret: kept whole, shown masked, gone in 30 s and never found.
            QVERIFY(clip.sensitive);
            QCOMPARE(clip.guardRule, std::optional(guardRule));
            QVERIFY(clip.maskedPreview);
            QVERIFY(!clip.maskedPreview->contains(ClipboardOwnerContent::cloudKeyID()));
            QVERIFY(clip.maskedPreview->startsWith(QStringLiteral("deploy with AKIA")));
            QCOMPARE(clip.expiresAt, std::optional(clip.createdAt + 30.0));
            QVERIFY(found.isEmpty());
            QVERIFY(ClipSearch(*m_database).search(QStringLiteral("tonight"), 10, 0).isEmpty());
            m_service->runMaintenance(m_clock.now().addSecs(31));
            QVERIFY(settle());
            QVERIFY(clips().isEmpty());
        }
    }

    // Polling on its own timer: a copy is taken, one made while paused never is.
    void runningServiceCapturesAndPauses()
    {
        // The clock's poll timer, moved on by hand.
        auto pollsUntil = [this](auto done) {
            return QTest::qWaitFor([&] {
                m_clock.advance(500ms);
                return done();
            }, 60000);
        };
        m_service->start();
        QVERIFY(copyFrom(QStringLiteral("text")));
        QVERIFY(pollsUntil([&] { return clips().size() == 1; }));

        m_service->pause();
        QVERIFY(copyFrom(QStringLiteral("html")));
        QVERIFY(pollsUntil([&] { return m_service->monitor().lastChangeCount() == m_access->changeCount(); }));
        m_service->resume();
        QVERIFY(copyFrom(QStringLiteral("png")));
        QVERIFY(pollsUntil([&] { return clips().size() == 2; }));
        QCOMPARE(clips().first().kind, QStringLiteral("image"));
        m_service->stop();
    }

    // A running service takes an announced copy at once: the clock's poll never fires
    // here. The skips hold as for a polled change, and a pause still keeps everything out.
    void announcedCopiesAreTakenWithoutAPoll_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("kind"); // empty: nothing stored
        QTest::addColumn<QString>("guardRule"); // empty: no guard-log entry

        QTest::newRow("plain text") << QStringLiteral("text") << false << QStringLiteral("text") << QString();
        QTest::newRow("our own paste") << QStringLiteral("internal") << false << QString() << QString();
        QTest::newRow("password manager") << QStringLiteral("secret") << false << QString()
                                          << QStringLiteral("concealed");
        QTest::newRow("while paused") << QStringLiteral("text") << true << QString() << QString();
        QTest::newRow("secret while paused") << QStringLiteral("secret") << true << QString() << QString();
    }

    void announcedCopiesAreTakenWithoutAPoll()
    {
        QFETCH(QString, mode);
        QFETCH(bool, paused);
        QFETCH(QString, kind);
        QFETCH(QString, guardRule);

        m_service->start();
        if (paused)
            m_service->pause();
        QVERIFY(settle());
        QVERIFY(copyFrom(mode));
        QVERIFY(settledOnLatestChange());
        m_service->stop();

        const QList<GuardLogEntry> expectedLog = guardRule.isEmpty()
            ? QList<GuardLogEntry>{}
            : QList<GuardLogEntry>{GuardLogEntry{m_clock.now(), guardRule, owner}};
        QCOMPARE(guardLog(), expectedLog);
        const QList<ClipRecord> stored = clips();
        if (kind.isEmpty()) {
            QVERIFY(stored.isEmpty());
            return;
        }
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().kind, kind);
        QCOMPARE(stored.first().text, std::optional(ClipboardOwnerContent::plainText()));
    }

    // The second of two copies comes 50 ms after the first was read, while the first is
    // still being stored: it is read at once and stored right after the first.
    void twoCopiesInQuickSuccessionAreBothStoredInOrder()
    {
        m_service->start();
        QVERIFY(settle());
        bool storesWaited = false;
        QVERIFY(whileTheWriterIsHeld([&] {
            const bool read = copyFrom(QStringLiteral("pair")) && m_owner->waitForOutput("second") && readLatestChange();
            storesWaited = !m_service->isIdle();
            return read;
        }));
        QVERIFY(storesWaited);
        QVERIFY(settle());
        m_service->stop();

        const QList<ClipRecord> stored = clips(); // newest first
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).text, std::optional(ClipboardOwnerContent::pairSecond()));
        QCOMPARE(stored.at(1).text, std::optional(ClipboardOwnerContent::pairFirst()));
        QVERIFY(stored.at(0).id > stored.at(1).id);
    }

    // Tk keeps the clipboard when it copies again and only swaps the text: nothing is
    // announced, yet each copy is stored once, in order; a copy made while paused is not.
    void copiesOfAnOwnerThatKeepsTheClipboard()
    {
        TkOwner tk;
        QVERIFY2(tk.start(), "wish (the tk package) is needed");

        m_service->start();
        QVERIFY(tk.copy("first Tk copy"));
        QVERIFY(pollsUntil({QStringLiteral("first Tk copy")}));
        QVERIFY(tk.copy("second Tk copy"));
        QVERIFY(pollsUntil({QStringLiteral("first Tk copy"), QStringLiteral("second Tk copy")}));

        m_service->pause();
        QVERIFY(tk.copy("copied while paused"));
        for (int poll = 0; poll < 4; ++poll) {
            m_clock.advance(500ms);
            QVERIFY(settle());
        }
        m_service->resume();
        for (int poll = 0; poll < 4; ++poll) {
            m_clock.advance(500ms);
            QVERIFY(settle());
        }
        QCOMPARE(texts(), (QStringList{QStringLiteral("first Tk copy"), QStringLiteral("second Tk copy")}));
        QVERIFY(tk.copy("third Tk copy"));
        QVERIFY(pollsUntil({QStringLiteral("first Tk copy"), QStringLiteral("second Tk copy"),
                            QStringLiteral("third Tk copy")}));
        m_service->stop();
        QVERIFY(tk.finish());
    }

    // Such an owner's long text is stored, and so is every copy after it, however long
    // or short, and whether the text travels in one answer or in parts.
    void longCopiesOfAnOwnerThatKeepsTheClipboard_data()
    {
        QTest::addColumn<QList<int>>("sizes"); // of the copies in turn, in bytes

        QTest::newRow("short, middling, 72 KB, short") << QList<int>{14, 40 * 1024, 72 * 1024, 14};
        QTest::newRow("64 KB and one byte, short") << QList<int>{14, 64 * 1024 + 1, 14};
        QTest::newRow("600 KB, 72 KB, middling") << QList<int>{600 * 1024, 72 * 1024, 40 * 1024};
    }

    void longCopiesOfAnOwnerThatKeepsTheClipboard()
    {
        QFETCH(QList<int>, sizes);
        TkOwner tk;
        QVERIFY2(tk.start(), "wish (the tk package) is needed");

        m_service->start();
        QStringList expected;
        for (const int size : std::as_const(sizes)) {
            // Each copy tells itself from the others by its first letter.
            QByteArray text(size, char('a' + expected.size()));
            text.replace(0, 1, QByteArray::number(expected.size()));
            QVERIFY(tk.copy(text));
            expected.append(QString::fromLatin1(text));
            QVERIFY2(pollsUntil(expected), qPrintable(QStringLiteral("the copy of %1 bytes was not stored").arg(size)));
        }
        m_service->stop();
        QVERIFY(tk.finish());
    }

    // A slow owner answers one of its targets late; a password manager takes the
    // clipboard meanwhile, or just after. Whatever the timing, the content read for the
    // slow owner's change is its own or nothing, and the password manager's change is
    // judged by its own types: its text is never stored.
    void aConcealedCopyRacingASlowOwnerIsNeverStored_data()
    {
        QTest::addColumn<QString>("late"); // the target the slow owner answers late
        QTest::addColumn<int>("delay");    // ms from the request to its answer
        QTest::addColumn<int>("gap");      // ms from the request to the password manager's copy
        for (const char *late : {"targets", "text", "html", "image"}) {
            for (const int delay : {60, 120}) {
                for (const int gap : {0, 20, 50, 100, 150})
                    QTest::addRow("%s late by %d ms, copy after %d ms", late, delay, gap)
                        << QString::fromLatin1(late) << delay << gap;
            }
        }
    }

    void aConcealedCopyRacingASlowOwnerIsNeverStored()
    {
        QFETCH(QString, late);
        QFETCH(int, delay);
        QFETCH(int, gap);

        m_service->start();
        QVERIFY(settle());
        const qint64 before = m_access->changeCount();
        QVERIFY(copyFrom(QStringLiteral("race-%1-%2-%3").arg(late).arg(delay).arg(gap)));
        QVERIFY(m_owner->waitForOutput("taken"));
        // The password manager's change, counted and handled.
        QVERIFY(QTest::qWaitFor([&] { return m_access->changeCount() >= before + 2; }, 60000));
        QVERIFY(settledOnLatestChange());
        m_service->stop();

        using namespace ClipboardOwnerContent;
        const QString slowText = late == u"html" ? htmlText() : late == u"image" ? QStringLiteral("Image 64×32") : plainText();
        for (const ClipRecord &clip : clips())
            QCOMPARE(clip.text, std::optional(slowText));
        const QList<GuardLogEntry> log = guardLog();
        QVERIFY(std::any_of(log.cbegin(), log.cend(), [](const GuardLogEntry &entry) {
            return entry.ruleID == u"concealed";
        }));
    }

    // An owner offering 100,000 targets, a password-manager hint the last of them: its
    // change is judged at once, and by the hint.
    void anOwnerOfferingAHundredThousandTargetsIsJudgedByItsHint()
    {
        m_service->start();
        QVERIFY(settle());
        QVERIFY(copyFrom(QStringLiteral("raw-many-targets")));
        QVERIFY(settledOnLatestChange());
        m_service->stop();
        QVERIFY(clips().isEmpty());
        QCOMPARE(guardLog(), (QList<GuardLogEntry>{GuardLogEntry{m_clock.now(), QStringLiteral("concealed"), owner}}));
    }

    // An owner that announces its copy and dies when asked for it: given up, and the
    // next copy is taken at once.
    void ownerThatDiesWhenAskedIsGivenUp()
    {
        m_service->start();
        QVERIFY(copyFrom(QStringLiteral("exit-on-read")));
        QVERIFY(QTest::qWaitFor([&] { return m_owner->process()->state() == QProcess::NotRunning; }, 60000));
        QVERIFY(copyFrom(QStringLiteral("text")));
        QVERIFY(settledOnLatestChange());
        m_service->stop();
        const QList<ClipRecord> stored = clips();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().text, std::optional(ClipboardOwnerContent::plainText()));
    }

    // An owner that changes the clipboard every millisecond: capture takes what it can
    // read, each once and in the order of copying, and ends with the last copy. A copy
    // replaced while it was read is no failure: the session log keeps nothing of them.
    void ownerChangingTheClipboardEveryMillisecond()
    {
        m_service->start();
        SessionLog log;
        QVERIFY(copyFrom(QStringLiteral("burst")));
        QVERIFY(m_owner->waitForOutput("done"));
        QVERIFY(settledOnLatestChange());
        m_service->stop();
        QCOMPARE(log.lines().filter(QStringLiteral("app.quorvane.")), QStringList());

        const QList<ClipRecord> stored = ClipRepository(*m_database).recentClips(1000); // newest first
        QVERIFY(!stored.isEmpty());
        QCOMPARE(stored.first().text, std::optional(ClipboardOwnerContent::burstText(ClipboardOwnerContent::burstCount)));
        int previous = ClipboardOwnerContent::burstCount + 1;
        for (const ClipRecord &clip : stored) {
            const QString text = clip.text.value_or(QString());
            QVERIFY2(text.startsWith(QStringLiteral("burst copy ")), qPrintable(text));
            const int n = text.section(u' ', 2).toInt();
            QVERIFY2(n < previous, qPrintable(QStringLiteral("%1 after %2").arg(n).arg(previous)));
            previous = n;
        }
        qInfo("%lld of %d copies stored", static_cast<long long>(stored.size()), ClipboardOwnerContent::burstCount);
    }

    void misbehavingOwnersAreGivenUp_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("errorLine");
        QTest::addColumn<QtMsgType>("level");
        // An owner that never answers costs a copy; one that exits was replaced.
        QTest::newRow("offers formats, never answers")
            << QStringLiteral("hang-data") << QStringLiteral("given up: the owner did not answer in time") << QtWarningMsg;
        QTest::newRow("never says what it holds")
            << QStringLiteral("hang-targets")
            << QStringLiteral("clipboard read of the offered types given up: the owner did not answer in time")
            << QtWarningMsg;
        // Seen to go (a debugging line) or not answering in time (a warning), as it happens.
        QTest::newRow("exits during the read") << QStringLiteral("exit-on-read") << QString() << QtDebugMsg;
    }

    void misbehavingOwnersAreGivenUp()
    {
        QFETCH(QString, mode);
        QFETCH(QString, errorLine);
        QFETCH(QtMsgType, level);

        QVERIFY(copyFrom(mode));
        if (!errorLine.isEmpty())
            QTest::ignoreMessage(level, QRegularExpression(QRegularExpression::escape(errorLine)));
        QVERIFY(poll());
        QVERIFY(clips().isEmpty());
        // Consumed, not asked for again at the next poll (an owner that exited makes a
        // change of its own, which may already have been counted).
        if (mode != u"exit-on-read")
            QCOMPARE(m_service->monitor().lastChangeCount(), m_access->changeCount());
        QVERIFY(poll());
        QVERIFY(clips().isEmpty());

        QVERIFY(copyFrom(QStringLiteral("text")));
        QVERIFY(poll());
        QCOMPARE(clips().size(), 1);
        QCOMPARE(clips().first().text, std::optional(ClipboardOwnerContent::plainText()));
    }

    // Quitting while an owner never answers: the read waiting on it is cancelled, not
    // waited out (its time limit here is far beyond the test's own deadline), the change
    // is reported as not read, and every clip stored before stays.
    void quitWhileAnOwnerNeverAnswers()
    {
        const SystemPasteboardAccess::ReadLimits patient{3600s, 3600s, 1024 * 1024};
        auto access = std::make_shared<SystemPasteboardAccess>(QGuiApplication::clipboard(), patient);
        ClipCaptureService service(*m_store, GuardSettings::defaults(), access, 500ms, 5000ms,
                                   [this] { return m_source; }, m_clock);
        const auto settled = [&] { return QTest::qWaitFor([&] { return service.isIdle(); }, 60000); };
        QVERIFY(copyFrom(QStringLiteral("text")));
        service.monitor().poll();
        QVERIFY(settled());
        QCOMPARE(clips().size(), 1);

        QVERIFY(copyFrom(QStringLiteral("raw-silent")));
        service.monitor().poll();
        QVERIFY(m_owner->waitForOutput("asked"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("given up: cancelled")));
        QTest::ignoreMessage(QtDebugMsg, "change could not be read: reading was cancelled: the program is quitting");
        service.shutDown(QDeadlineTimer(0));
        QVERIFY(settled());
        QVERIFY(!service.isRunning());
        const QList<ClipRecord> stored = clips();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().text, std::optional(ClipboardOwnerContent::plainText()));
    }

    void aBigTextArrivesWhole()
    {
        // In chunks, each sent when asked for however long a busy reader takes.
        QVERIFY(copyFrom(QStringLiteral("raw-big")));
        // Reading and storing 50 MB on a busy machine can take minutes.
        QVERIFY(poll(600000));
        const QList<ClipRecord> stored = clips();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().text->size(), ClipboardOwnerContent::bigText().size());
        QVERIFY(*stored.first().text == ClipboardOwnerContent::bigText());
    }
};

QTEST_MAIN(tst_ClipCaptureServiceX11)
#include "tst_ClipCaptureServiceX11.moc"
