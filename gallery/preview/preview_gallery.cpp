// Renders the panel's design components, the text preview, the inspection strip, the
// protected preview and the preview pane in their main states, dark and light, to PNG.
#include "design/DesignStyle.h"
#include "design/HLine.h"
#include "design/KeyCap.h"
#include "design/OutlineButton.h"
#include "design/PrimaryButton.h"
#include "design/RedactBar.h"
#include "panel/PreviewPane.h"
#include "linux/DesktopApplicationCatalog.h"
#include "design/CountdownRing.h"
#include "design/EmptyStateView.h"
#include "preview/InspectionStrip.h"
#include "preview/PreviewTextView.h"
#include "preview/SecretPreview.h"
#include "design/TagChip.h"
#include "design/TextButton.h"
#include "design/VLine.h"
#include "display/SourceAppLookup.h"
#include "design/Theme.h"

#include "PanelModelFixture.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

QString g_out;
QString g_suffix;

// The preview's surface behind the views, as the panel draws it.
class Surface final : public QWidget
{
public:
    explicit Surface(QWidget *content, QSize size, const ThemeColor &color = Theme::surface) : m_color(color)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        resize(size);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color()); }

private:
    ThemeColor m_color;
};

void save(QWidget *widget, const QString &name)
{
    widget->show();
    QCoreApplication::processEvents();
    // In the panel the search field holds the focus; no button shows a focus ring.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    const QString path = QDir(g_out).filePath(QStringLiteral("preview-%1-%2.png").arg(name, g_suffix));
    if (!widget->grab().save(path))
        qWarning("could not write %s", qPrintable(path));
    widget->hide();
}

const QString sampleJSON = QStringLiteral(
    "{\r\n  \"id\": 4821,\r\n  \"name\": \"Quorvane\",\r\n  \"active\": true,\r\n  \"score\": -12.5e3,\r\n"
    "  \"tags\": [\"clipboard\", \"guard\", null],\r\n  \"owner\": {\r\n    \"login\": \"mara\",\r\n"
    "    \"verified\": false\r\n  }\r\n}");

ClipItem jsonItem(const QDateTime &now)
{
    ClipItem item;
    item.id = 1;
    item.kind = ClipDisplayKind::code;
    item.contentKind = ContentKind::json;
    item.previewText = sampleJSON;
    item.byteCount = sampleJSON.toUtf8().size();
    item.lineCount = 11;
    item.lastUsedAt = now.addSecs(-300);
    item.sourceBundle = QStringLiteral("org.gnome.TextEditor");
    ContentInspection inspection;
    inspection.kind = ContentKind::json;
    inspection.lineCount = 11;
    inspection.json = JSONInfo{true, JSONTopLevel::object(6)};
    item.inspection = inspection;
    return item;
}

ClipItem jwtItem(const QDateTime &now)
{
    ClipItem item;
    item.id = 2;
    item.kind = ClipDisplayKind::text;
    item.contentKind = ContentKind::jwt;
    item.byteCount = 164;
    item.lineCount = 1;
    item.lastUsedAt = now.addSecs(-60);
    ContentInspection inspection;
    inspection.kind = ContentKind::jwt;
    inspection.lineCount = 1;
    inspection.jwt = JWTInfo{QStringLiteral("HS256"), now.addSecs(5400), false};
    item.inspection = inspection;
    return item;
}

ClipItem secretItem(const QDateTime &now, bool expiring)
{
    ClipItem item;
    item.id = 3;
    item.isMasked = true;
    item.kind = ClipDisplayKind::text;
    item.maskedPrefix = QStringLiteral("sk_live_");
    item.maskedSuffix = QStringLiteral("p7dc");
    item.charCount = 32;
    item.ruleID = QStringLiteral("stripe-secret-key");
    item.sourceBundle = QStringLiteral("org.mozilla.firefox");
    item.createdAt = now.addSecs(-120);
    item.lastUsedAt = now.addSecs(-120);
    if (expiring)
        item.expiresAt = now.addSecs(178);
    return item;
}

void renderComponents()
{
    auto *sheet = new QWidget;
    auto *rows = new QVBoxLayout(sheet);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(12);
    auto row = [&](std::initializer_list<QWidget *> widgets) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        for (QWidget *w : widgets)
            line->addWidget(w, 0, Qt::AlignVCenter);
        line->addStretch(1);
        rows->addLayout(line);
    };
    auto *hintedPaste = new PrimaryButton("Paste", ButtonStyle::panel());
    hintedPaste->setKeys("Ctrl+↵");
    auto *hintedPlain = new OutlineButton("Plain", OutlineButtonStyle::panel());
    hintedPlain->setKeys("Shift+Ctrl+↵");
    row({hintedPaste, new PrimaryButton("Paste", ButtonStyle::panel()), hintedPlain,
         new OutlineButton("Actions", OutlineButtonStyle::panel())});
    auto *destroy = new OutlineButton("Destroy now", OutlineButtonStyle::panel().tinted(Theme::danger, 0.55));
    row({destroy, new TextButton("Pin"), new TextButton("Delete", Theme::danger), new KeyCap("Ctrl"), new KeyCap("K"),
         new KeyCap("↵"), new VLine});
    row({new TagChip("neutral"), new TagChip("JSON ✓ valid", TagChip::Tone::teal),
         new TagChip("exp in 1h", TagChip::Tone::amber), new TagChip("JSON ✗ invalid", TagChip::Tone::danger)});
    auto *full = new CountdownRing(72);
    full->setLineWidth(5);
    full->setTime(300, 300);
    full->setLabel(QStringLiteral("5:00"));
    auto *part = new CountdownRing(72);
    part->setLineWidth(5);
    part->setTime(100, 300);
    part->setLabel(QStringLiteral("1:40"));
    auto *hour = new CountdownRing(72);
    hour->setLineWidth(5);
    hour->setTime(3600, 3600);
    hour->setLabel(QStringLiteral("1:00:00"));
    auto *done = new CountdownRing(48);
    done->setTime(0, 300);
    row({new RedactBar(130, 22, 4), full, part, hour, done});
    rows->addWidget(new HLine(false));
    rows->addWidget(new HLine(true));
    auto *empty = new EmptyStateView(Symbol::tray, Theme::accent, "No clips yet",
                                     QStringLiteral("Copy something and it shows up here, guarded."));
    empty->setAction(QStringLiteral("Open settings"), [] {});
    empty->setFixedHeight(220);
    rows->addWidget(empty);
    Surface surface(sheet, QSize(560, 560));
    save(&surface, "components");
}

void renderLeafViews(const QDateTime &now)
{
    FakeClock clock(now);
    {
        auto *text = new PreviewTextView;
        text->setInput({sampleJSON, true, true, true, true});
        Surface surface(text, QSize(480, 300));
        save(&surface, "text-json");
        text->setInput({QStringLiteral("A paragraph of ordinary prose that wraps across the width of the preview, "
                                       "with right-to-left مرحبا بالعالم, combining e\u0301 and emoji 👩‍👩‍👧."),
                        false, true, false, false});
        save(&surface, "text-prose");
        QStringList lines;
        for (int i = 0; i < 30; ++i)
            lines << QStringLiteral("line %1: a long line that runs past the right edge of the preview when it is not wrapped").arg(i);
        text->setInput({lines.join(u'\n'), true, false, true, false});
        save(&surface, "text-unwrapped");
        // One hex line of 100,000 characters, scrolled into it: rows without numbers.
        QString hex;
        while (hex.size() < 100'000)
            hex += QStringLiteral("0123456789abcdef");
        text->setInput({QStringLiteral("key:\n") + hex + QStringLiteral("\nend"), true, true, true, false});
        text->verticalScrollBar()->setValue(text->document()->findBlockByNumber(1).firstLineNumber() + 20);
        save(&surface, "text-long-line");
    }
    {
        auto *strip = new InspectionStrip(clock);
        strip->setItem(jsonItem(now));
        Surface surface(strip, QSize(520, 80));
        save(&surface, "strip-json");
        strip->setItem(jwtItem(now));
        strip->setWrapPreview(false);
        save(&surface, "strip-jwt");
    }
    {
        auto *secret = new SecretPreview(clock);
        secret->setItem(secretItem(now, true));
        Surface surface(secret, QSize(560, 520));
        save(&surface, "secret-countdown");
        secret->setRevealed(QStringLiteral("sk_live_4eC39HqLyjWDarjtT1zdp7dc"), now.addSecs(7));
        save(&surface, "secret-revealed");
        secret->setRevealed(std::nullopt, std::nullopt);
        secret->setItem(secretItem(now, false));
        save(&surface, "secret-masked");
        // A hidden run that starts a line, after two lines of text.
        ClipItem keyItem = secretItem(now, false);
        keyItem.maskedPrefix = QStringLiteral("host: build-01\nkey:\n");
        keyItem.maskedSuffix.reset();
        keyItem.ruleID = QStringLiteral("private-key");
        secret->setItem(keyItem);
        save(&surface, "secret-prefix");
    }
}

void renderPane()
{
    PanelModelFixture f;
    QImage image(1600, 900, QImage::Format_RGB32);
    {
        QPainter p(&image);
        QLinearGradient gradient(0, 0, 1600, 900);
        gradient.setColorAt(0, QColor(0x3CCFC2));
        gradient.setColorAt(1, QColor(0x2563EB));
        p.fillRect(image.rect(), gradient);
    }
    const qint64 picture = f.addImage(image, 40);
    const qint64 secret = f.add(QStringLiteral("493817"), 30, f.now().addSecs(240), true);
    const qint64 json = f.add(sampleJSON, 10);
    if (!f.observe(3))
        qWarning("the gallery's clips did not arrive");
    f.model->willShow();
    PreviewPane *pane = new PreviewPane(*f.model, f.clock);
    Surface surface(pane, QSize(560, 520));
    f.model->select(json);
    save(&surface, "pane-json");
    f.model->select(secret);
    save(&surface, "pane-secret");
    f.model->select(picture);
    save(&surface, "pane-image-loading");
    QTest::qWaitFor([&] { return !f.model->previewImage().isNull(); }, 5000);
    save(&surface, "pane-image");
    surface.resize(380, 520);
    f.model->select(json);
    save(&surface, "pane-narrow");
    f.settle();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Source applications named as the program names them.
    SourceAppLookup::setSharedCatalog(std::make_unique<DesktopApplicationCatalog>());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    QDir().mkpath(g_out);
    const QDateTime now(QDate(2026, 5, 1), QTime(9, 30, 0), QTimeZone::utc());
    for (Appearance appearance : {Appearance::dark, Appearance::light}) {
        Theme::shared().setForcedAppearance(appearance);
        g_suffix = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        renderComponents();
        renderLeafViews(now);
        renderPane();
    }
    return 0;
}
