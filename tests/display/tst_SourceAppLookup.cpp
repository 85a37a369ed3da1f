#include "display/SourceAppLookup.h"

#include "EventWaits.h"
#include "FakeApplicationCatalog.h"
#include "linux/DesktopApplicationCatalog.h"
#include "TestFiles.h"

#include <QImage>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

void writeIcon(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path));
}

// Answers only once the test lets it, as a first look over many desktop entries does.
class SlowCatalog final : public FakeApplicationCatalog
{
public:
    explicit SlowCatalog(QSemaphore &answer) : m_answer(answer) {}

    std::optional<ApplicationEntry> entry(const QString &identifier) override
    {
        m_answer.tryAcquire(1, 60000);
        return FakeApplicationCatalog::entry(identifier);
    }

private:
    QSemaphore &m_answer;
};

} // namespace

class tst_SourceAppLookup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    // Set before anything looks up: the icon theme, the XDG folders and the language.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString theme = m_dir.filePath("icons/quorvanetest");
        writeFile(theme + "/index.theme",
                  "[Icon Theme]\nName=Test\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
        writeIcon(theme + "/32x32/apps/org.example.Editor.png");
        writeIcon(theme + "/32x32/apps/application-x-executable.png");
        writeIcon(m_dir.filePath("absolute.png"));
        QIcon::setThemeSearchPaths({m_dir.filePath("icons")});
        QIcon::setThemeName("quorvanetest");

        writeFile(m_dir.filePath("data/applications/org.example.Editor.desktop"),
                  "[Desktop Entry]\nName=Editor\nName[de]=Bearbeiter\nIcon=org.example.Editor\n");
        writeFile(m_dir.filePath("data/evil.desktop"), "[Desktop Entry]\nName=Evil\nIcon=org.example.Editor\n");
        qputenv("XDG_DATA_HOME", m_dir.filePath("home-data").toUtf8());
        qputenv("XDG_DATA_DIRS", m_dir.filePath("data").toUtf8());
        qputenv("LC_ALL", "de_DE.UTF-8");
        SourceAppLookup::setSharedCatalog(std::make_unique<DesktopApplicationCatalog>());
    }

    void name_data()
    {
        QTest::addColumn<std::optional<QString>>("identifier");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("translated name") << std::optional<QString>("app.translated") << std::optional<QString>("Übersetzt");
        QTest::newRow("blank translation") << std::optional<QString>("app.blank") << std::optional<QString>("Plain");
        QTest::newRow("all names blank") << std::optional<QString>("app.nameless") << std::optional<QString>("app.nameless");
        QTest::newRow("not installed") << std::optional<QString>("app.missing") << std::optional<QString>("app.missing");
        QTest::newRow("no identifier") << std::optional<QString>() << std::optional<QString>();
    }

    void name()
    {
        QFETCH(std::optional<QString>, identifier);
        QFETCH(std::optional<QString>, expected);
        auto catalog = std::make_unique<FakeApplicationCatalog>();
        catalog->entries.insert("app.translated", {" Übersetzt ", "Translated", {}});
        catalog->entries.insert("app.blank", {" \n", "Plain", {}});
        catalog->entries.insert("app.nameless", {std::nullopt, "  ", {}});
        SourceAppLookup lookup(std::move(catalog));
        QTRY_COMPARE(lookup.name(identifier), expected);
    }

    // Each identifier is looked up once; an application installed later keeps showing
    // its identifier until the next start.
    void answersAreKeptForTheProcess()
    {
        auto owned = std::make_unique<FakeApplicationCatalog>();
        FakeApplicationCatalog *catalog = owned.get();
        SourceAppLookup lookup(std::move(owned));
        QSignalSpy answered(&lookup, &SourceAppLookup::applicationsChanged);
        QCOMPARE(lookup.name(QString("app.later")), "app.later");
        QVERIFY(answered.wait(60000));
        const qint64 fallback = lookup.icon(QString("app.later")).cacheKey();
        const int lookups = catalog->lookups;
        QCOMPARE(lookups, 1);

        catalog->entries.insert("app.later", {"Later", "Later", "org.example.Editor"});
        QCOMPARE(lookup.name(QString("app.later")), "app.later");
        QCOMPARE(lookup.icon(QString("app.later")).cacheKey(), fallback);
        QCOMPARE(catalog->lookups, lookups);
    }

    // The lookup before the program hands it a catalog.
    void withoutACatalogNoApplicationIsKnown()
    {
        SourceAppLookup lookup(nullptr);
        QSignalSpy answered(&lookup, &SourceAppLookup::applicationsChanged);
        QCOMPARE(lookup.name(QString("app.editor")), "app.editor");
        QVERIFY(answered.wait(60000));
        QCOMPARE(lookup.name(QString("app.editor")), "app.editor");
        QCOMPARE(lookup.icon(QString("app.editor")).cacheKey(), SourceAppLookup::fallbackIcon().cacheKey());
    }

    void icon_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("isFallback");
        QTest::newRow("theme name") << "org.example.Editor" << false;
        QTest::newRow("absolute path") << m_dir.filePath("absolute.png") << false;
        QTest::newRow("missing from the theme") << "org.example.Missing" << true;
        QTest::newRow("missing file") << m_dir.filePath("missing.png") << true;
        QTest::newRow("relative path") << "../../absolute" << true;
        QTest::newRow("none") << "" << true;
    }

    void icon()
    {
        QFETCH(QString, icon);
        QFETCH(bool, isFallback);
        auto catalog = std::make_unique<FakeApplicationCatalog>();
        catalog->entries.insert("app.test", {std::nullopt, "Test", icon});
        SourceAppLookup lookup(std::move(catalog));
        lookup.icon(QString("app.test"));
        QSignalSpy answered(&lookup, &SourceAppLookup::applicationsChanged);
        QVERIFY(answered.wait(60000));
        const QIcon found = lookup.icon(QString("app.test"));
        QVERIFY(!found.isNull());
        QCOMPARE(found.cacheKey() == SourceAppLookup::fallbackIcon().cacheKey(), isFallback);
        QVERIFY(!found.pixmap(SourceAppLookup::iconSize).isNull());
    }

    // The first look reads every desktop entry: a view painting meanwhile gets the
    // identifier and the fallback icon at once, and the name when the answer is in.
    void aSlowCatalogHoldsNothingUp()
    {
        QSemaphore answer;
        auto owned = std::make_unique<SlowCatalog>(answer);
        owned->entries.insert("app.editor", {std::nullopt, "Editor", "org.example.Editor"});
        SourceAppLookup lookup(std::move(owned));
        QSignalSpy answered(&lookup, &SourceAppLookup::applicationsChanged);
        QCOMPARE(lookup.name(QString("app.editor")), "app.editor");
        QCOMPARE(lookup.icon(QString("app.editor")).cacheKey(), SourceAppLookup::fallbackIcon().cacheKey());
        QCOMPARE(answered.size(), 0);
        answer.release();
        QVERIFY(answered.wait(60000));
        QCOMPARE(lookup.name(QString("app.editor")), "Editor");
        QVERIFY(lookup.icon(QString("app.editor")).cacheKey() != SourceAppLookup::fallbackIcon().cacheKey());
    }

    void noIdentifierGivesTheFallbackWithoutLookingUp()
    {
        auto owned = std::make_unique<FakeApplicationCatalog>();
        FakeApplicationCatalog *catalog = owned.get();
        SourceAppLookup lookup(std::move(owned));
        QCOMPARE(lookup.icon(std::nullopt).cacheKey(), SourceAppLookup::fallbackIcon().cacheKey());
        QCOMPARE(lookup.icon(std::nullopt).cacheKey(), SourceAppLookup::fallbackIcon().cacheKey());
        QCOMPARE(catalog->lookups, 0);
    }

    // The shared lookup over the desktop entries of the XDG folders, as the program sets
    // it up; identifiers from other programs' window properties reach nothing outside them.
    void desktopEntries_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("hasIcon");
        QTest::newRow("installed") << "org.example.Editor" << "Bearbeiter" << true;
        QTest::newRow("not installed") << "org.example.Missing" << "org.example.Missing" << false;
        QTest::newRow("parent folder") << "../evil" << "../evil" << false;
        QTest::newRow("absolute path") << m_dir.filePath("data/evil.desktop") << m_dir.filePath("data/evil.desktop")
                                       << false;
    }

    void desktopEntries()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, expected);
        QFETCH(bool, hasIcon);
        QTRY_COMPARE(sourceAppName(identifier), expected);
        QTRY_COMPARE(sourceAppIcon(identifier).cacheKey() != SourceAppLookup::fallbackIcon().cacheKey(), hasIcon);
        QCOMPARE(sourceAppName(std::nullopt), std::nullopt);
    }
};

QTEST_MAIN(tst_SourceAppLookup)
#include "tst_SourceAppLookup.moc"
