// Renders the tray menus, their row forms and the hover cards, dark and light, to PNG.
#include "statusmenu/HoverCard.h"
#include "statusmenu/HoverPreviewController.h"
#include "statusmenu/MenuThumbnails.h"
#include "statusmenu/RecentMenuBuilder.h"
#include "statusmenu/StatusMenuController.h"
#include "statusmenu/TrayIcon.h"

#include "display/ClipItem.h"
#include "display/SourceAppLookup.h"
#include "design/Theme.h"
#include "paste/PasteCoordinator.h"
#include "linux/DesktopApplicationCatalog.h"
#include "storage/ClipRepository.h"
#include "store/ClipStore.h"
#include "records/NewClip.h"

#include "CaptureServiceFixture.h"
#include "FakeLoginItem.h"
#include "FakeNotices.h"
#include "FakePastePlatform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>

namespace {
// Both are set by main() and read by save(). The suffix changes with each appearance and keeps the
// light pass from overwriting the dark pass's files.
QString g_out;
QString g_suffix;

// Sizes the widget to its contents first, since grab() renders it at its present size. The name
// "recent" in the dark pass becomes menus-recent-dark.png. A failed write only warns, so the
// remaining pictures are still made.
void save(QWidget *widget, const QString &name)
{
    widget->adjustSize();
    const QString path = QDir(g_out).filePath(QStringLiteral("menus-%1-%2.png").arg(name, g_suffix));
    if (!widget->grab().save(path))
        qWarning("could not write %s", qPrintable(path));
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Source applications named as the program names them.
    SourceAppLookup::setSharedCatalog(std::make_unique<DesktopApplicationCatalog>());
    // The first argument names the output folder; the default is relative to the working
    // directory.
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    QDir().mkpath(g_out);

    CaptureServiceFixture capture;
    FakePastePlatform fakes;
    PasteService service(fakes.platform(), PasteService::defaultKeyDelay, PasteService::ImageLoader());
    FakeNotices notices;
    ClipStore clipStore(*capture.database);
    PasteCoordinator coordinator(service, clipStore, fakes.windows, notices, capture.clock);
    FakeLoginItem login;
    login.current = LoginItem::Status::enabled;
    // The controller's lambda captures this by reference, so it is declared first and outlives the
    // controller. Changing it here changes the answer the controller gets the next time it asks.
    bool locked = false;
    StatusMenuController controller({clipStore, *capture.service, coordinator, login, notices, capture.clock,
                                     [] {}, [] {}, [] {}, [&locked] { return locked; }, {},
                                     [] { return QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_V); }});

    // Writes straight to the database that clipStore also uses. The menus learn of these writes
    // only through the store's observation, which is why the loops below process events before
    // building a menu.
    ClipRepository repository(*capture.database);
    // Read once, so that both appearances show clips of the same ages and the cards are built
    // against the same moment.
    const QDateTime now = capture.clock.now();
    // Stores a clip dated the given number of minutes before now (300 means five hours earlier)
    // and returns its id. Pinning is a second write because it needs the id that the insert hands
    // out.
    auto add = [&](NewClip clip, int minutesAgo, bool pinned = false) {
        const ClipRecord record = repository.insert(clip, now.addSecs(-60 * minutesAgo), false);
        if (pinned)
            repository.setPinned(*record.id, true);
        return *record.id;
    };
    // Only fills in a clip and stores nothing, so callers can still change its kind or add
    // protection before passing it to add().
    auto text = [](const QString &value, const QString &source = QStringLiteral("org.gnome.TextEditor")) {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = value;
        clip.sourceBundle = source;
        return clip;
    };

    // The tray glyph on a dark and a light panel, at 1x and 2x.
    for (Appearance panel : {Appearance::dark, Appearance::light}) {
        QImage strip(120, 44, QImage::Format_ARGB32_Premultiplied);
        strip.fill(panel == Appearance::dark ? QColor(0x1f, 0x1f, 0x22) : QColor(0xf0, 0xef, 0xec));
        QPainter painter(&strip);
        const QIcon icon = TrayIcon::statusIcon(panel);
        // 13 pixels above and below centre the 18-pixel glyph in the 44-pixel strip; the larger
        // one fills the full height from x = 50 to 94.
        painter.drawPixmap(12, 13, icon.pixmap(18, 18));
        painter.drawPixmap(50, 0, icon.pixmap(44, 44));
        painter.end();
        // Saved directly, because save() takes a widget and g_suffix is not set yet.
        strip.save(QDir(g_out).filePath(QStringLiteral("menus-tray-glyph-%1.png")
                                            .arg(panel == Appearance::dark ? QStringLiteral("dark")
                                                                           : QStringLiteral("light"))));
    }

    for (Appearance appearance : {Appearance::dark, Appearance::light}) {
        Theme::shared().setForcedAppearance(appearance);
        g_suffix = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The light pass begins with the clips the dark pass stored; they have to go before the
        // empty menu is drawn.
        repository.clearAll(false);

        locked = false;
        // The menu lists what the store's observation last delivered, and its status line
        // patches in today's count from the store: wait for both.
        QElapsedTimer emptied;
        // One 20-second limit covers both waits: if the first takes 15 seconds, the second has 5
        // left. When it runs out, the pictures are taken of whatever is there.
        emptied.start();
        while (controller.recentBuilder().preparedRows() > 0 && emptied.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        controller.buildRecentMenu();
        while (!controller.statusLine(capture.clock.now()).contains(u'·') && emptied.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Built again so that the saved menu carries the status line with the count, whose arrival
        // the "·" showed.
        controller.buildRecentMenu();
        save(controller.recentMenu(), QStringLiteral("recent-empty"));
        controller.buildManagementMenu();
        save(controller.managementMenu(), QStringLiteral("management"));

        // Eight clips are added from here on, and the wait below expects exactly that many rows.
        // Change both together.
        add(text(QStringLiteral("ssh deploy@build.example.org 'systemctl restart quorvane'")), 300, true);
        add(text(QStringLiteral("Meeting notes: ship the tray menus on Friday")), 90, true);
        const qint64 longText = add(text(QStringLiteral("The quick brown fox jumps over the lazy dog, again and again, "
                                                        "until the line is far too long for the menu's text column")),
                                    45);
        NewClip file = text(QStringLiteral("/home/ada/Documents/Quarterly reports/2024/March/summary-final-v3.pdf"),
                            QStringLiteral("org.gnome.Nautilus"));
        file.kind = QStringLiteral("file");
        add(file, 30);
        NewClip otp = text(QStringLiteral("493021"));
        otp.sensitive = true;
        otp.maskedPreview = QStringLiteral("••••••••");
        otp.guardRuleID = QStringLiteral("otp");
        // The protected card is later built with this same now, so it has 27 seconds left however
        // long the rendering takes.
        otp.expiresAt = now.addSecs(27);
        const qint64 secret = add(otp, 1);
        QImage image(640, 400, QImage::Format_RGB32);
        image.fill(QColor(0x3c, 0x8f, 0xcf));
        NewClip picture;
        picture.kind = QStringLiteral("image");
        // The image store takes the encoded PNG and returns the path kept in the record; the
        // card-image entry below loads the picture back through that path.
        picture.imagePath = capture.database->imageStore().save(encodeImage(image, "PNG"));
        picture.sourceBundle = QStringLiteral("org.gnome.Screenshot");
        picture.tags = QStringLiteral("640×400");
        const qint64 pictureID = add(picture, 5);
        // repeated() applies to the last literal alone: 7 + 40 + 12 × 120 makes 1487 characters
        // without a space, which tests how the card wraps text it cannot break between words.
        const qint64 unbroken = add(text(QStringLiteral("sha512-") + QString(40, QLatin1Char('9')) + QStringLiteral("f0e1d2c3b4a5")
                                             .repeated(120)),
                                    4);
        add(text(QStringLiteral("https://quorvane.app/docs/getting-started")), 3);

        // The menu lists what the store's observation last delivered: wait for all eight.
        QElapsedTimer waited;
        waited.start();
        while (controller.recentBuilder().preparedRows() < 8 && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        controller.buildRecentMenu();
        // A thumbnail that missed the opening lands as the menu stays open.
        controller.thumbnails().waitForLoads();
        QCoreApplication::processEvents();
        save(controller.recentMenu(), QStringLiteral("recent"));
        // The third row highlighted, as under the pointer.
        controller.recentMenu()->setActiveAction(controller.recentMenu()->rowActions().value(2));
        // Rows count from zero, so value(2) is the third. With fewer rows it would give a null
        // action and nothing would be highlighted.
        save(controller.recentMenu(), QStringLiteral("recent-highlighted"));
        // Clears the highlight, which would otherwise remain in the pictures of the other modes.
        controller.recentMenu()->setActiveAction(nullptr);
        controller.recentMenu()->setMode(RecentClipsMenu::Mode::plainText);
        save(controller.recentMenu(), QStringLiteral("recent-plain-text"));
        controller.recentMenu()->setMode(RecentClipsMenu::Mode::copyOnly);
        save(controller.recentMenu(), QStringLiteral("recent-copy-only"));

        locked = true;
        // The menu has to be rebuilt after the flag changes, as setting it alone notifies nobody.
        controller.buildRecentMenu();
        save(controller.recentMenu(), QStringLiteral("recent-locked"));
        locked = false;

        capture.service->pause(now.addSecs(3600));
        controller.buildManagementMenu();
        save(controller.managementMenu(), QStringLiteral("management-paused"));
        // Ends the one-hour pause, so that the light pass's first management picture is not a
        // paused one.
        capture.service->resume();

        // The picture appears twice: once with its image decoded, and once without it, to show the
        // card for an image that cannot be had.
        const struct
        {
            qint64 id;
            const char *name;
            bool loadImage;
        } cards[] = {{longText, "card-text", false}, {unbroken, "card-text-unbroken", false}, {secret, "card-protected", false},
                     {pictureID, "card-image", true}, {pictureID, "card-image-unavailable", false}};
        for (const auto &card : cards) {
            const ClipRecord record = *repository.record(card.id);
            const ClipItem item = *ClipItem::make(record, std::nullopt, false, now);
            std::optional<HoverCardContent::LoadedImage> loaded;
            if (card.loadImage)
                loaded = HoverPreviewController::decodeImage(capture.database->imageStore().load(*record.imagePath));
            // A new card for each entry, so nothing from the previous content or size carries
            // over.
            HoverCard view;
            view.setContent(HoverCardContent::make(item, loaded, now));
            const QString path = QDir(g_out).filePath(QStringLiteral("menus-%1-%2.png").arg(QLatin1String(card.name), g_suffix));
            view.grab().save(path);
        }
    }
    return 0;
}
