// Renders the action palette card, blocked, empty and listing (a JSON preview, a
// failure, a clip too large to preview, a long list), dark and light, to PNG.
#include "palette/ActionPaletteCard.h"
#include "design/Theme.h"

#include "PaletteFixture.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The panel's ground under the card, with room for its shadow.
class Backdrop final : public QWidget
{
public:
    Backdrop()
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 32);
    }

protected:
    // The colour is asked for at each paint, so it follows the appearance forced at that time.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Theme::surface()); }
};

// Settles first, so that work the fixture still has queued is done before the card is built on its
// palette. The backdrop owns the card and both go on return, before the caller's fixture.
void render(const QString &folder, const QString &name, PaletteFixture &fixture)
{
    PaletteFixture::settle();
    Backdrop backdrop;
    auto *card = new ActionPaletteCard(fixture.palette, &backdrop);
    backdrop.layout()->addWidget(card);
    // The backdrop is never shown, so it has to be sized to its layout here; grab then draws it
    // off screen.
    backdrop.adjustSize();
    const QString path = QDir(folder).filePath(
        QStringLiteral("palette-%1-%2.png").arg(name, Theme::shared().isDark() ? u"dark" : u"light"));
    // A failed write only warns, and the exit code stays 0.
    if (!backdrop.grab().save(path))
        qWarning("could not write %s", qPrintable(path));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    QDir().mkpath(folder);

    const QString json = QStringLiteral(
        R"({"id":4211,"name":"Quorvane","active":true,"tags":["clipboard","guard"],"owner":null,"ratio":0.75})");
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        // Comes before any card is built, and also decides the file name's ending, as in
        // palette-blocked-dark.png.
        Theme::shared().setForcedAppearance(appearance);
        {
            // Each picture has its own scope and fixture, so a query or selection set for one
            // cannot show up in the next.
            PaletteFixture f;
            PaletteClip clip = PaletteFixture::clip(QStringLiteral("sk_live_51Hx"));
            clip.isMasked = true;
            f.open(clip);
            render(folder, QStringLiteral("blocked"), f);
        }
        {
            PaletteFixture f;
            f.open(PaletteFixture::clip(json, ContentKind::json));
            // Same clip as the JSON listing below; only this query makes the difference.
            f.palette.setPaletteQuery(QStringLiteral("tsr"));
            render(folder, QStringLiteral("empty"), f);
        }
        {
            PaletteFixture f;
            f.open(PaletteFixture::clip(json, ContentKind::json));
            render(folder, QStringLiteral("listing-json"), f);
        }
        {
            PaletteFixture f;
            // Declared as JSON but cut off after a colon, so it cannot be parsed and the preview
            // fails.
            f.open(PaletteFixture::clip(QStringLiteral("{\"id\": 4211, \"name\":"), ContentKind::json));
            render(folder, QStringLiteral("listing-error"), f);
        }
        {
            PaletteFixture f;
            f.open(PaletteFixture::clip(QString(300'000, QLatin1Char('a')), ContentKind::plainText));
            // Moves the selection only after the clip is open, so there is a list to move in.
            f.palette.movePaletteSelection(7);
            render(folder, QStringLiteral("listing-too-large"), f);
        }
    }
    return 0;
}
