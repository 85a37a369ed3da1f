#include "TestFiles.h"

#include "linux/SystemMigrationDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// QSettings reads the configuration folder once per process, so the temporary one is
// set before anything looks at it.
QTemporaryDir *configHome()
{
    static QTemporaryDir dir;
    return &dir;
}


} // namespace

class tst_SystemMigrationDefaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readsFormerAndCurrent();
    void boolValue_data();
    void boolValue();
    void writesText();

private:
    QString formerFile() const { return configHome()->filePath(QStringLiteral("Strayfold/Strayfold.conf")); }
    QString currentFile() const { return configHome()->filePath(QStringLiteral("Quorvane/Quorvane.conf")); }
};

void tst_SystemMigrationDefaults::init()
{
    QFile::remove(formerFile());
    QFile::remove(currentFile());
    QFile::remove(configHome()->filePath(QStringLiteral("Quorvane.conf")));
}

void tst_SystemMigrationDefaults::readsFormerAndCurrent()
{
    writeFile(formerFile(), "[General]\nsettings.retention=month\nsettings.history.imageLimit=200\n"
                            "onboarding.completed=true\n");
    writeFile(currentFile(), "[General]\nsettings.appearance=dark\n");
    // The organisation-wide file is a fallback that stays off.
    writeFile(configHome()->filePath(QStringLiteral("Quorvane.conf")), "[General]\nstray=1\n");

    SystemMigrationDefaults defaults;
    const QVariantMap former = defaults.legacyValues();
    QCOMPARE(former.keys(), (QStringList{QStringLiteral("onboarding.completed"),
                                         QStringLiteral("settings.history.imageLimit"),
                                         QStringLiteral("settings.retention")}));
    QCOMPARE(former.value(QStringLiteral("settings.retention")).toString(), QStringLiteral("month"));
    QCOMPARE(defaults.currentKeys(), QSet<QString>{QStringLiteral("settings.appearance")});
}

void tst_SystemMigrationDefaults::boolValue_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("expected");
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("mistyped") << QByteArray("yes") << false;
    QTest::newRow("number") << QByteArray("1") << false;
    QTest::newRow("absent") << QByteArray() << false;
}

void tst_SystemMigrationDefaults::boolValue()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, expected);
    writeFile(currentFile(), stored.isNull() ? QByteArray("[General]\n") : "[General]\nflag=" + stored + "\n");
    QCOMPARE(SystemMigrationDefaults().boolValue(QStringLiteral("flag")), expected);
}

void tst_SystemMigrationDefaults::writesText()
{
    writeFile(formerFile(), "[General]\nsettings.retention=week\n");
    {
        SystemMigrationDefaults defaults;
        const QVariantMap former = defaults.legacyValues();
        defaults.set(former.value(QStringLiteral("settings.retention")), QStringLiteral("settings.retention"));
        defaults.setBool(true, QStringLiteral("migration.fromStrayfold.done"));
    }
    // Written through at once, as text, and the former file is left alone.
    const QByteArray text = readFile(currentFile());
    QVERIFY2(text.contains("settings.retention=week"), text.constData());
    QVERIFY2(text.contains("migration.fromStrayfold.done=true"), text.constData());
    QCOMPARE(readFile(formerFile()), QByteArray("[General]\nsettings.retention=week\n"));
    QVERIFY(SystemMigrationDefaults().boolValue(QStringLiteral("migration.fromStrayfold.done")));
}

int main(int argc, char **argv)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()->path()));
    QCoreApplication app(argc, argv);
    tst_SystemMigrationDefaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SystemMigrationDefaults.moc"
