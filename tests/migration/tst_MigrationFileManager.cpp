#include "migration/MigrationFileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <unistd.h>

class tst_MigrationFileManager : public QObject
{
    Q_OBJECT

private slots:
    void existsSeesLinksThemselves();
    void movesFolderWithContents();
    void neverReplacesWhatIsAtTheTarget_data();
    void neverReplacesWhatIsAtTheTarget();
    void movesLinkAsLink();
};

static bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

void tst_MigrationFileManager::existsSeesLinksThemselves()
{
    QTemporaryDir dir;
    const MigrationFileManager files;
    QVERIFY(!files.fileExists(dir.filePath(QStringLiteral("absent"))));
    QVERIFY(makeLink(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("dangling"))));
    QVERIFY(files.fileExists(dir.filePath(QStringLiteral("dangling"))));
}

void tst_MigrationFileManager::movesFolderWithContents()
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("Strayfold"));
    const QString to = dir.filePath(QStringLiteral("Quorvane"));
    QVERIFY(QDir().mkpath(from + QStringLiteral("/images")));
    QFile file(from + QStringLiteral("/images/x.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();

    QCOMPARE(MigrationFileManager().moveItem(from, to), 0);
    QVERIFY(!QFileInfo::exists(from));
    QVERIFY(QFileInfo::exists(to + QStringLiteral("/images/x.bin")));
}

void tst_MigrationFileManager::neverReplacesWhatIsAtTheTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("empty folder") << "folder";     // a plain rename would replace it
    QTest::newRow("file") << "file";
    QTest::newRow("dangling link") << "link";
}

void tst_MigrationFileManager::neverReplacesWhatIsAtTheTarget()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("Strayfold"));
    const QString to = dir.filePath(QStringLiteral("Quorvane"));
    QVERIFY(QDir().mkpath(from));
    if (target == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(to));
    } else if (target == QLatin1String("file")) {
        QFile file(to);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(makeLink(dir.filePath(QStringLiteral("nowhere")), to));
    }

    QCOMPARE(MigrationFileManager().moveItem(from, to), EEXIST);
    QVERIFY(QFileInfo(from).isDir());
    QCOMPARE(QFileInfo(to).isSymLink(), target == QLatin1String("link"));
}

void tst_MigrationFileManager::movesLinkAsLink()
{
    // A former folder that is a link to data elsewhere: the link moves, the data and
    // its place stay as they are.
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const QString from = dir.filePath(QStringLiteral("Strayfold"));
    const QString to = dir.filePath(QStringLiteral("Quorvane"));
    QVERIFY(makeLink(elsewhere, from));

    QCOMPARE(MigrationFileManager().moveItem(from, to), 0);
    QVERIFY(QFileInfo(to).isSymLink());
    QCOMPARE(QFileInfo(to).symLinkTarget(), elsewhere);
    QVERIFY(QFileInfo(elsewhere).isDir());
}

QTEST_GUILESS_MAIN(tst_MigrationFileManager)
#include "tst_MigrationFileManager.moc"
