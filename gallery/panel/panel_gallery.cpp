// Renders the clip panel in its main states, dark and light, to PNG: empty, a list of
// every kind, a search with chips, the palette over a JSON clip, a protected clip,
// locked, and an image clip.
#include "panel/SearchRow.h"
#include "linux/DesktopApplicationCatalog.h"
#include "display/SourceAppLookup.h"
#include "design/Theme.h"
#include "storage/ClipDatabase.h"
#include "storage/GuardLogRepository.h"
#include "storage/database/Connection.h"

#include "PanelFixture.h"
#include "TestImages.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>

namespace {

QString g_out;

void save(PanelFixture &f, const QString &name, const QString &suffix)
{
    QApplication::processEvents();
    f.paste.clock.advance(std::chrono::milliseconds(200));
    QTest::qWait(150);
    const QString path = QDir(g_out).filePath(QStringLiteral("panel-%1-%2.png").arg(name, suffix));
    if (!f.panel().grab().save(path))
        qWarning("could not write %s", qPrintable(path));
}

NewClip text(const QString &value, const QString &source = QStringLiteral("org.gnome.TextEditor"))
{
    NewClip clip;
    clip.kind = QStringLiteral("text");
    clip.text = value;
    clip.sourceBundle = source;
    return clip;
}

void fill(PanelFixture &f)
{
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor(0x3c, 0x8f, 0xcf));
    for (int y = 0; y < 400; y += 40)
        for (int x = (y / 40 % 2) * 40; x < 640; x += 80)
            for (int dy = 0; dy < 40; ++dy)
                for (int dx = 0; dx < 40; ++dx)
                    image.setPixel(x + dx, y + dy, qRgb(0xf5, 0xa5, 0x24));
    NewClip picture;
    picture.kind = QStringLiteral("image");
    picture.text = QStringLiteral("640 x 400");
    picture.imagePath = f.store.database().imageStore().save(encodeImage(image, "PNG"));
    f.add(picture);

    NewClip file;
    file.kind = QStringLiteral("file");
    file.text = QStringLiteral("/home/ada/Documents/quarterly-report.pdf");
    f.add(file);
    f.add(text(QStringLiteral("Meet at the north entrance at half past six, bring the tickets")));
    f.add(text(QStringLiteral("https://quorvane.app/docs/getting-started?ref=panel"), QStringLiteral("org.mozilla.firefox")));
    f.add(text(QStringLiteral("fn main() {\n    println!(\"hello\");\n}\n")));
    f.add(text(QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwiZXhwIjo0MTAyNDQ0ODAwfQ.c2lnbmF0dXJl")));
    f.add(text(QStringLiteral("SGVsbG8sIFF1b3J2YW5lISBUaGlzIGlzIGJhc2U2NA==")));
    f.add(text(QStringLiteral("1767268800")));
    f.add(text(QStringLiteral("#3CCFC2")));
    f.add(text(QStringLiteral("550e8400-e29b-41d4-a716-446655440000")));
    f.add(text(QStringLiteral("ada@example.org")));
    f.add(text(QStringLiteral("/usr/local/share/quorvane/config.toml")));
    NewClip secret = text(QStringLiteral("ghp_16C7e42F292c6912E7710c838347Ae178B4a"));
    secret.sensitive = true;
    secret.maskedPreview = QStringLiteral("ghp_••••••••••••••••••••••••••••4a");
    secret.guardRuleID = QStringLiteral("github-token");
    secret.expiresAt = f.paste.clock.now().addSecs(150);
    f.add(secret);
    const ClipRecord pinned = f.add(text(QStringLiteral("{\"name\": \"Quorvane\", \"version\": 2, \"guarded\": true, \"tags\": [\"clipboard\", \"secrets\"]}"),
                                         QStringLiteral("org.gnome.Builder")));
    ClipRepository(f.store.database()).setPinned(*pinned.id, true);
    // A busy day: the long secrets text beside the key hints.
    QList<GuardLogEntry> caught;
    for (int i = 0; i < 13; ++i)
        caught.append(GuardLogEntry{f.paste.clock.now().addSecs(-60 * i), QStringLiteral("github-token"), {}});
    GuardLogRepository(f.store.database()).record(caught);
}

// The narrowest common panel over a long text, whose strip keeps its sizes and time
// whole, and a protected row whose visible text holds line breaks.
void renderNarrowStrip(const QString &suffix)
{
    PanelFixture f;
    NewClip key = text(QStringLiteral("a\nb\n-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA7v\n"));
    key.sensitive = true;
    key.maskedPreview = QStringLiteral("a\nb\n-----BEGIN KEY-----\n••••••••••••");
    key.guardRuleID = QStringLiteral("pem-private-key");
    f.add(key);
    f.add(text(QStringLiteral("line\n").repeated(150000), QString()));
    f.show(2);
    f.panel().setCardMaximumSize(QSize(1200, 900));
    f.panel().setCardGeometry(QRect(0, 0, 660, 500));
    f.model.select(f.model.items().first().id);
    save(f, QStringLiteral("strip-660"), suffix);
    f.model.select(f.model.items().last().id);
    save(f, QStringLiteral("masked-lines"), suffix);
}

void render(const QString &suffix)
{
    {
        PanelFixture f;
        f.show(0);
        save(f, QStringLiteral("empty"), suffix);
    }
    PanelFixture f;
    fill(f);
    const int count = f.inserted;
    f.show(count);
    f.panel().setCardMaximumSize(QSize(1200, 900));
    f.panel().setCardGeometry(QRect(0, 0, 760, 500));
    save(f, QStringLiteral("list"), suffix);

    // A search with chips: two completed chip words and the text still typed.
    QLineEdit &field = f.view().searchRow().field();
    QTest::keyClicks(&field, QStringLiteral("is:pinned type:json quor"));
    save(f, QStringLiteral("search"), suffix);

    // More chips than the row has room for: each keeps the start of its text.
    f.model.clearFilters();
    QTest::keyClicks(&field, QStringLiteral("app:firefox type:json app:thunderbird is:pinned type:link app:libreoffice "));
    save(f, QStringLiteral("search-many-chips"), suffix);

    f.model.clearFilters();
    save(f, QStringLiteral("list-reset"), suffix);
    // The pinned JSON clip is first: the palette over it with its live preview.
    f.model.select(f.model.items().first().id);
    f.model.openPalette();
    save(f, QStringLiteral("palette"), suffix);
    f.model.closePalette();

    for (const ClipItem &item : f.model.items()) {
        if (item.isMasked)
            f.model.select(item.id);
    }
    save(f, QStringLiteral("protected"), suffix);
    // A store that refuses the delete: the clip stays and the foot of the panel says so.
    f.store.database().pool().write([](Connection &db) {
        db.execute(QStringLiteral("CREATE TRIGGER keep_clips BEFORE DELETE ON clip BEGIN SELECT RAISE(ABORT, 'no'); END"));
    });
    f.model.deleteSelected();
    QTest::qWaitFor([&] { return f.model.commandError().has_value(); }, 10000);
    save(f, QStringLiteral("delete-failed"), suffix);
    f.store.database().pool().write([](Connection &db) { db.execute(QStringLiteral("DROP TRIGGER keep_clips")); });
    f.model.moveSelection(0);
    for (const ClipItem &item : f.model.items()) {
        if (item.kind == ClipDisplayKind::image)
            f.model.select(item.id);
    }
    save(f, QStringLiteral("image"), suffix);

    f.panel().setCardGeometry(QRect(0, 0, 620, 400));
    save(f, QStringLiteral("narrow"), suffix);

    f.lock.configure(true, RelockInterval::immediately);
    f.controller->showPanel();
    f.panel().setCardGeometry(QRect(0, 0, 760, 500));
    f.lock.requestUnlock();
    QTest::qWait(50);
    f.authentication.answer(DeviceOwnerAuthentication::Result::cancelled);
    save(f, QStringLiteral("locked"), suffix);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Source applications named as the program names them.
    SourceAppLookup::setSharedCatalog(std::make_unique<DesktopApplicationCatalog>());
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    QDir().mkpath(g_out);
    for (const auto &[appearance, suffix] :
         {std::pair{Appearance::dark, QStringLiteral("dark")}, std::pair{Appearance::light, QStringLiteral("light")}}) {
        Theme::shared().setForcedAppearance(appearance);
        render(suffix);
        renderNarrowStrip(suffix);
    }
    return 0;
}
