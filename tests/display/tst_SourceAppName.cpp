#include "display/SourceAppName.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<QString>)

class tst_SourceAppName : public QObject
{
    Q_OBJECT

private slots:
    void choose_data()
    {
        using Name = std::optional<QString>;
        QTest::addColumn<Name>("displayName");
        QTest::addColumn<Name>("bundleName");
        QTest::addColumn<Name>("fileName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("display name, trimmed") << Name(" Notes\n") << Name("N") << Name("X.app") << "Notes";
        QTest::newRow("blank display name") << Name("  ") << Name("Bundle") << Name() << "Bundle";
        QTest::newRow("file name without .app") << Name("") << Name() << Name("Notes.app") << "Notes";
        QTest::newRow("suffix in capitals") << Name() << Name() << Name("Notes.APP ") << "Notes";
        QTest::newRow("only the suffix") << Name() << Name() << Name(".APP") << "com.apple.Notes";
        QTest::newRow("space before the suffix") << Name() << Name() << Name("  .app") << "com.apple.Notes";
        QTest::newRow("nothing") << Name() << Name() << Name() << "com.apple.Notes";
    }

    void choose()
    {
        QFETCH(std::optional<QString>, displayName);
        QFETCH(std::optional<QString>, bundleName);
        QFETCH(std::optional<QString>, fileName);
        QFETCH(QString, expected);
        QCOMPARE(SourceAppName::choose(displayName, bundleName, fileName, "com.apple.Notes"), expected);
    }
};

QTEST_GUILESS_MAIN(tst_SourceAppName)
#include "tst_SourceAppName.moc"
