/*
 * Takes the password path from end to end: AppLock asks, a real PasswordDialog receives key
 * events, and PamAuthenticator runs the PAM library on services that exist only in a temporary
 * folder. initTestCase() writes these services and their scripts before any test, and the tests
 * choose one by name. The checks run beside the event loop, so results are waited for with QTRY
 * macros rather than read straight after the key press. The tests also look at what stays in the
 * password field and at which service folder is accepted.
 */
#include "lock/AppLock.h"

#include "EventWaits.h"
#include "FakeClock.h"
#include "linux/PamAuthenticator.h"
#include "lock/PasswordDeviceOwnerAuthentication.h"
#include "lock/PasswordDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Ends in a letter outside ASCII, so a wrong encoding anywhere between the field and the script
// makes the right password fail. It is put between single quotes in the script and so must not
// contain one.
const QByteArray rightPassword = "correct horse ä";

// keyClicks knows ASCII only; other letters arrive as text, as an input method sends them.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // In the right password "c" (0x63) goes in as a key click and "ä" (0xE4) as text without a
        // key of its own.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

// The real PAM library over services written into a temporary folder: pam_exec hands
// the typed password to a script that accepts one password, or hangs.
class tst_PamAuthentication : public QObject
{
    Q_OBJECT

private:
    // Not moved by any test here, so no relock interval runs out.
    FakeClock m_clock;
    QTemporaryDir m_folder;

    QString path(const QString &name) const { return m_folder.filePath(name); }

    // Writes into the temporary folder, replacing what was there. Scripts need `executable`, since
    // pam_exec runs them as programs.
    void writeFile(const QString &name, const QByteArray &text, bool executable = false)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }

    // Gives PAM the folder together with the name, so the test service is found without anything
    // being installed in the system.
    PamAuthenticator::Service service(const QString &name) const { return {name, m_folder.path()}; }

    // The check of the service `name` in the temporary folder.
    std::unique_ptr<PamAuthenticator> pam(const QString &name,
                                          std::chrono::milliseconds timeout = PamAuthenticator::defaultTimeout) const
    {
        return std::make_unique<PamAuthenticator>(service(name), timeout);
    }

    // Returns null while no dialog is visible, so it also serves as the condition for waiting
    // until one opens or closes. A hidden dialog may still exist, hence the check for visibility.
    static PasswordDialog *openDialog()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<PasswordDialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    static void type(PasswordDialog *dialog, const QByteArray &password)
    {
        auto *field = dialog->findChild<QLineEdit *>();
        QVERIFY(field);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        typeText(field, QString::fromUtf8(password));
        // Return submits, and the field must be empty by the time the key event has been handled,
        // before the check has given its answer.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), QString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // The comparison is the last command, so its exit status is that of the script: 0 lets the
        // PAM step pass and anything else refuses it.
        writeFile(QStringLiteral("check-password"),
                  "#!/bin/sh\n"
                  "# pam_exec writes the password followed by a NUL byte.\n"
                  "password=$(tr -d '\\000')\n"
                  "[ \"$password\" = '" + rightPassword + "' ]\n",
                  true);
        // Hangs until released, and no longer than this suite runs: it ends as well when
        // its folder is gone or the suite that started it has ended.
        writeFile(QStringLiteral("hang"),
                  "#!/bin/sh\n"
                  "cat > /dev/null\n"
                  "suite=" + QByteArray::number(QCoreApplication::applicationPid()) + "\n"
                  "while [ ! -e '" + path(QStringLiteral("release")).toUtf8() + "' ] && [ -d '"
                      + m_folder.path().toUtf8() + "' ] && kill -0 \"$suite\" 2>/dev/null; do sleep 0.05; done\n"
                  "exit 1\n",
                  true);
        // expose_authtok makes pam_exec hand the typed password to the script on standard input;
        // without it the script would refuse the right password too.
        writeFile(QStringLiteral("quorvane-test"),
                  "auth required pam_exec.so quiet expose_authtok " + path(QStringLiteral("check-password")).toUtf8() + "\n");
        writeFile(QStringLiteral("quorvane-hang"),
                  "auth required pam_exec.so quiet expose_authtok " + path(QStringLiteral("hang")).toUtf8() + "\n");
    }

    // The hang script looks for this file every 0.05 s, and may still be looping after the check
    // that started it has timed out.
    void cleanupTestCase()
    {
        // Lets a hung check end.
        writeFile(QStringLiteral("release"), "");
    }

    // Availability needs both the service and its folder: the second case has no such file, the
    // third a known name in a folder that does not exist.
    void availableOnlyWithTheService()
    {
        QVERIFY(PasswordDeviceOwnerAuthentication(pam(QStringLiteral("quorvane-test"))).canEvaluate());
        QVERIFY(!PasswordDeviceOwnerAuthentication(pam(QStringLiteral("missing"))).canEvaluate());
        QVERIFY(!PasswordDeviceOwnerAuthentication(
                     std::make_unique<PamAuthenticator>(
                         PamAuthenticator::Service{QStringLiteral("quorvane-test"), path(QStringLiteral("nowhere"))}))
                     .canEvaluate());
    }

    // The service under the install prefix counts only where root owns it and nobody
    // else can change it: whoever writes it decides what unlocks the panel.
    void serviceFolderTrustedOnlyWhenOnlyRootWrites_data()
    {
        // Decides what the first row expects. Run as root, the permission bits alone separate the
        // rows; run as anyone else, ownership already rules out all four.
        const bool root = geteuid() == 0;
        QTest::addColumn<QFile::Permissions>("folderPermissions");
        QTest::addColumn<QFile::Permissions>("filePermissions");
        QTest::addColumn<bool>("used");
        // Equal to mode 0755, and the file below to 0644: others may read but only the owner may
        // write. The refused rows add write permission to one of the two.
        const QFile::Permissions folder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        const QFile::Permissions file = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        // Files made by this test belong to whoever runs it: root, or not.
        QTest::newRow("written by its owner only") << folder << file << root;
        QTest::newRow("folder writable by the group") << (folder | QFile::WriteGroup) << file << false;
        QTest::newRow("folder writable by anyone") << (folder | QFile::WriteGroup | QFile::WriteOther) << file << false;
        QTest::newRow("file writable by anyone") << folder << (file | QFile::WriteOther) << false;
    }

    void serviceFolderTrustedOnlyWhenOnlyRootWrites()
    {
        QFETCH(QFile::Permissions, folderPermissions);
        QFETCH(QFile::Permissions, filePermissions);
        QFETCH(bool, used);
        QTemporaryDir prefix;
        const QString pamFolder = prefix.filePath(QStringLiteral("etc/pam.d"));
        QVERIFY(QDir().mkpath(pamFolder));
        QFile service(pamFolder + QStringLiteral("/quorvane"));
        QVERIFY(service.open(QIODevice::WriteOnly));
        service.write("auth required pam_deny.so\n");
        service.close();
        QVERIFY(service.setPermissions(filePermissions));
        // Set after the file has been created and given its own mode, so the folder has its final
        // permissions when it is judged.
        QVERIFY(QFile::setPermissions(pamFolder, folderPermissions));
        // The system folder first; it has no service here.
        const QStringList folders{prefix.filePath(QStringLiteral("system")), pamFolder};
        const PamAuthenticator::Service found = PamAuthenticator::installedService(folders);
        QCOMPARE(found.name, QStringLiteral("quorvane"));
        // The name is the same either way, so the folder is what tells whether the service was
        // accepted. A refused one falls back to /etc/pam.d.
        QCOMPARE(found.configDirectory, used ? pamFolder : QStringLiteral("/etc/pam.d"));
        // With no service anywhere: the system folder, where the lock finds none.
        QVERIFY(service.remove());
        QCOMPARE(PamAuthenticator::installedService(folders).configDirectory, QStringLiteral("/etc/pam.d"));
    }

    void unlock_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("message");
        QTest::newRow("right password") << rightPassword << false << QString();
        // The right password without its last two characters, so a password cut off before the "ä"
        // would be noticed.
        QTest::newRow("wrong password") << QByteArray("correct horse") << true << QStringLiteral("Authentication failed.");
        // Submitting nothing counts as a failed attempt, not as a cancel, and so leaves a message.
        QTest::newRow("empty password") << QByteArray() << true << QStringLiteral("Authentication failed.");
    }

    void unlock()
    {
        QFETCH(QByteArray, password);
        QFETCH(bool, locked);
        QFETCH(QString, message);

        PasswordDeviceOwnerAuthentication authentication(pam(QStringLiteral("quorvane-test")));
        AppLock lock(m_clock, authentication);
        lock.configure(true, RelockInterval::minutes5);
        lock.refreshOnShow();
        QVERIFY(lock.isLocked());

        lock.requestUnlock();
        QTRY_VERIFY(openDialog());
        QVERIFY(lock.isAuthenticating());
        type(openDialog(), password);
        // Authentication lasts from the request through the dialog and the PAM check, and ends
        // only with the result.
        QTRY_VERIFY(!lock.isAuthenticating());
        QCOMPARE(lock.isLocked(), locked);
        // No message and an empty one count as the same here, which lets the table use a plain
        // QString.
        QCOMPARE(lock.failureMessage().value_or(QString()), message);
        // Waited for separately, as the dialog need not be gone at the moment the result arrives.
        QTRY_VERIFY(!openDialog());
    }

    void cancelledDialogGivesNoMessage()
    {
        PasswordDeviceOwnerAuthentication authentication(pam(QStringLiteral("quorvane-test")));
        AppLock lock(m_clock, authentication);
        // Empty until the callback runs, so "not answered yet" and "answered with no" stay
        // distinct.
        std::optional<bool> answer;
        lock.authenticate(QStringLiteral("Turn on the panel lock"), [&](bool ok) { answer = ok; });
        QTRY_VERIFY(openDialog());
        auto *field = openDialog()->findChild<QLineEdit *>();
        // The password is right, so only Escape can be the cause of the refusal. It must also be
        // gone from the field afterwards.
        typeText(field, QString::fromUtf8(rightPassword));
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!*answer);
        QCOMPARE(lock.failureMessage(), std::nullopt);
        QCOMPARE(field->text(), QString());
    }

    // The check of a stack that never answers runs while the main thread goes on, and
    // ends as a failure when its time is up.
    void hangingStackKeepsTheWindowsResponsive()
    {
        PasswordDeviceOwnerAuthentication authentication(pam(QStringLiteral("quorvane-hang"), 1500ms));
        AppLock lock(m_clock, authentication);
        lock.configure(true, RelockInterval::minutes5);
        lock.refreshOnShow();
        lock.requestUnlock();
        QTRY_VERIFY(openDialog());
        // Even the right password does not open the lock here, because the script gives no answer
        // before the time is up.
        type(openDialog(), rightPassword);

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        // Five ticks of 10 ms take about 50 ms of the 1500 ms allowed. Had submitting blocked this
        // thread until the timeout, the check would be over by now and isAuthenticating() false.
        QTRY_VERIFY(ticks >= 5);
        QVERIFY(lock.isAuthenticating());

        // A generous limit for slow machines; the wait ends as soon as the check does.
        QTRY_VERIFY_WITH_TIMEOUT(!lock.isAuthenticating(), 60000);
        QVERIFY(lock.isLocked());
        QCOMPARE(lock.failureMessage(), QStringLiteral("Authentication failed."));
    }

    // The check's timer still runs out after a check that was answered: that is no
    // timeout, and the log says nothing of one.
    void anAnsweredCheckLogsNoTimeout_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<AccountPasswordCheck::Result>("result");
        QTest::newRow("right password") << rightPassword << AccountPasswordCheck::Result::success;
        QTest::newRow("wrong password") << QByteArray("wrong") << AccountPasswordCheck::Result::failure;
    }
    void anAnsweredCheckLogsNoTimeout()
    {
        QFETCH(QByteArray, password);
        QFETCH(AccountPasswordCheck::Result, result);
        // Turns a logged warning that contains these words into a test failure. The pattern must
        // keep matching the timeout's own text, or the test would pass without checking anything.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("did not answer")));
        constexpr auto timeout = 2s;
        auto check = pam(QStringLiteral("quorvane-test"), timeout);
        std::optional<AccountPasswordCheck::Result> answer;
        check->check(QByteArray(password), [&](AccountPasswordCheck::Result r) { answer = r; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 60000);
        QCOMPARE(*answer, result);
        // Started after the check's timer with the same interval, so it runs out after it.
        bool later = false;
        // Returning at the answer would end the test, and destroy the check, before its timer runs
        // out. Waiting another full two seconds keeps both the check and the warning trap in place
        // past that point.
        QTimer::singleShot(timeout, [&] { later = true; });
        QTRY_VERIFY_WITH_TIMEOUT(later, 60000);
    }

    void passwordDialogHandsOverOnce()
    {
        PasswordDialog dialog(QStringLiteral("Unlock your Quorvane history"));
        auto *field = dialog.findChild<QLineEdit *>();
        typeText(field, QStringLiteral("pässword"));
        // Taking the password returns it as UTF-8, here 9 bytes for 8 letters, and empties the
        // field.
        QCOMPARE(dialog.takePassword(), QStringLiteral("pässword").toUtf8());
        QCOMPARE(field->text(), QString());
        // Clearing the text alone could leave the password in the undo history, from where it
        // could be brought back.
        QVERIFY(!field->isUndoAvailable());
        // A second call finds nothing, so the password is handed over just once.
        QCOMPARE(dialog.takePassword(), QByteArray());
    }
};

// The dialog is a widget, so this suite needs a full QApplication, unlike one that runs without a
// GUI.
QTEST_MAIN(tst_PamAuthentication)
#include "tst_PamAuthentication.moc"
