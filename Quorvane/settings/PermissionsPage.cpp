/*
 * Builds three rows of system grants and a diagnostics report, and keeps the two in step. A
 * refresh reads the statuses from the services in the context, stores each one in an array and in
 * its row, fills the report, then asks the store for the clip count and fills the report again
 * when the answer comes. Copying builds its text from the same pairs as the report on screen. The
 * row enum is the index into both the statuses and the rows, so rows must be added in enum order.
 * A service in the context may be null and is tested before use.
 */
#include "settings/PermissionsPage.h"

#include "capture/PasteboardMarker.h"
#include "design/DesignStyle.h"
#include "design/HLine.h"
#include "design/MonoTag.h"
#include "design/OutlineButton.h"
#include "design/PrimaryButton.h"
#include "design/SymbolPainter.h"
#include "design/ThemedLabel.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "platform/PasteboardWriter.h"
#include "settings/PageHeader.h"
#include "store/ClipStore.h"

// QUORVANE_BUILD_NUMBER, written at build time.
#include "BuildNumber.h"

#include <QFuture>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QShortcut>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The key column is measured twice: in pixels for the labels on screen and in characters for the
// copied text. The longest keys in use have 16 characters, so padding to 20 leaves at least 4
// spaces before the value.
constexpr int reportKeyWidth = 142;
constexpr qsizetype reportKeyColumns = 20;

// Null, empty and blank strings all become nullopt, which appLine then shows as "?".
std::optional<QString> recorded(const char *value)
{
    const QString text = QString::fromUtf8(value).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

ThemeColor levelColor(StatusDot::Level level)
{
    switch (level) {
    case StatusDot::Level::ok: return Theme::accent;
    case StatusDot::Level::warn: return Theme::amber;
    case StatusDot::Level::bad: return Theme::danger;
    }
    // Reached only by a value outside the enum. Leaving out a default case lets the compiler warn
    // when a new level is not handled.
    return Theme::amber;
}

// Scales the dark and the light opacity alike, so the result still follows the theme: with a
// factor of 0.14, an opacity of 1 becomes 0.14 and one of 0.5 becomes 0.07.
ThemeColor tint(const ThemeColor &color, double opacity)
{
    return {color.dark, color.darkOpacity * opacity, color.light, color.lightOpacity * opacity};
}

// A label that shows its text as it is, never as markup.
ThemedLabel *plainLabel(const QString &text, const QFont &font, ThemeColor color, QWidget *parent = nullptr)
{
    auto *label = new ThemedLabel(text, font, color, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The check mark and "OK" of a row that needs nothing.
class OkMark final : public QWidget
{
public:
    explicit OkMark(QWidget *parent = nullptr) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 5, 0, 0);
        row->setSpacing(4);
        // An empty widget that only reserves a 10 by 10 place in the layout; paintEvent draws the
        // check mark there. It must stay a direct child, because its geometry is used as
        // coordinates of this widget.
        auto *mark = new QWidget(this);
        mark->setFixedSize(10, 10);
        row->addWidget(mark, 0, Qt::AlignVCenter);
        row->addWidget(new ThemedLabel(tr("OK"), DesignStyle::font(11, QFont::Normal, true), Theme::accent, this));
        m_mark = mark;
        setAccessibleName(tr("OK"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        SymbolPainter::paint(p, Symbol::checkmark, QRectF(m_mark->geometry()).adjusted(1, 1, -1, -1),
                              DesignStyle::color(Theme::accent));
    }

private:
    QWidget *m_mark;
};

// The rounded box behind the report.
class ReportBox final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesignStyle::color(Theme::hairline), 1));
        p.setBrush(DesignStyle::color(Theme::windowBackground));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

// One grant: its dot, title and tag, what it is for, and its fix-it or "OK".
class PermissionRow final : public QWidget
{
public:
    PermissionRow(const QString &title, const QString &description, const QString &actionTitle, QWidget *parent)
        : QWidget(parent), m_title(title)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 16, 0, 16);
        row->setSpacing(12);
        auto *dotBox = new QWidget(this);
        auto *dotColumn = new QVBoxLayout(dotBox);
        dotColumn->setContentsMargins(0, 6, 0, 0);
        m_dot = new StatusDot(StatusDot::Level::warn, dotBox);
        dotColumn->addWidget(m_dot);
        row->addWidget(dotBox, 0, Qt::AlignTop);

        m_column = new QVBoxLayout;
        m_column->setSpacing(6);
        m_titleLine = new QHBoxLayout;
        m_titleLine->setSpacing(10);
        m_titleLine->addWidget(new ThemedLabel(title, DesignStyle::font(15, QFont::DemiBold), Theme::ink, this));
        m_titleLine->addStretch(1);
        m_column->addLayout(m_titleLine);
        auto *text = new ThemedLabel(description, DesignStyle::font(12.5), Theme::inkSecondary, this);
        text->setWordWrap(true);
        m_column->addWidget(text);
        row->addLayout(m_column, 1);
        // The layout already puts its spacing of 12 before the next widget, so 4 more make a gap
        // of 16.
        row->addSpacing(16 - row->spacing());

        m_ok = new OkMark(this);
        row->addWidget(m_ok, 0, Qt::AlignTop);
        m_action = new PrimaryButton(actionTitle, ButtonStyle::window(), this);
        // The button text alone does not say which grant it belongs to, so the name a screen
        // reader hears adds it, as in "Grant: Accessibility".
        m_action->setAccessibleName(actionTitle + QStringLiteral(": ") + title);
        row->addWidget(m_action, 0, Qt::AlignTop);
    }

    QPushButton *action() const { return m_action; }
    QVBoxLayout *column() const { return m_column; }

    void setStatus(const PermissionsPage::Status &status)
    {
        m_dot->setLevel(status.level);
        // The tag is replaced, not updated, since its text and both colours depend on the status.
        // The pointer is null on the first call, where delete does nothing; later, deleting the
        // widget also takes it out of the layout.
        delete m_tag;
        const ThemeColor color = levelColor(status.level);
        m_tag = new MonoTag(status.value, color, tint(color, 0.14), this);
        // Index 1 lies between the title at 0 and the stretch, and stays right on later calls
        // because the old tag has already left the layout.
        m_titleLine->insertWidget(1, m_tag, 0, Qt::AlignVCenter);
        // The mark and the button share the end of the row and exactly one of them is shown.
        // PermissionsPage::actionButton reads the choice back from the button's visibility.
        const bool ok = status.level == StatusDot::Level::ok;
        m_ok->setVisible(ok);
        m_action->setVisible(!ok);
        setAccessibleName(m_title + QStringLiteral(": ") + status.value);
    }

private:
    QString m_title;
    StatusDot *m_dot;
    QHBoxLayout *m_titleLine;
    QVBoxLayout *m_column;
    QPointer<MonoTag> m_tag;
    OkMark *m_ok;
    PrimaryButton *m_action;
};

PermissionsPage::PermissionsPage(const SettingsContext &context, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageHeader(tr("Permissions"),
                                   tr("What the system has granted Quorvane. Nothing here reads your clipboard."), this));

    // Puts a line above each row and appends the row to m_rows. The order of the calls below must
    // match the Row enum, or a status would land in the wrong row.
    const auto addRow = [&](const QString &title, const QString &description, const QString &action) {
        page->addWidget(new HLine(false, this));
        auto *row = new PermissionRow(title, description, action, this);
        page->addWidget(row);
        m_rows.append(row);
        return row;
    };
    // This row's button gets no handler: pasteboardAccessStatus always answers ok, so a refresh
    // hides it.
    addRow(tr("Clipboard access"),
           tr("Lets Quorvane read copies without a prompt each time. Content is read only after its type is checked."),
           tr("Open Settings"));
    PermissionRow *accessibility = addRow(
        tr("Accessibility"), tr("Needed to paste into the frontmost app with Ctrl+Enter. No screen content is read."),
        tr("Grant"));
    PermissionRow *login = addRow(tr("Launch at login"),
                                  tr("Quorvane won’t guard your clipboard after a restart until you start it."),
                                  tr("Enable"));
    page->addWidget(new HLine(false, this));

    // Linux has no settings pane that grants this: the fix-it says what the session lacks.
    m_fixIt = new ThemedLabel(QString(), DesignStyle::font(11.5), Theme::amber, this);
    m_fixIt->setWordWrap(true);
    m_fixIt->setTextFormat(Qt::PlainText);
    m_fixIt->hide();
    accessibility->column()->addWidget(m_fixIt);
    // The obstacle is asked for at each click, so the text fits the session as it is now. The
    // label is shown before refresh, which hides it again if the grant has arrived in the
    // meantime.
    connect(accessibility->action(), &QPushButton::clicked, this, [this] {
        m_fixIt->setText(obstacleText(m_context.accessibility ? m_context.accessibility->obstacle()
                                                              : AccessibilityTrust::Obstacle::unknown));
        m_fixIt->show();
        refresh();
    });
    connect(login->action(), &QPushButton::clicked, this, &PermissionsPage::enableLogin);

    page->addSpacing(16);
    auto *copyLine = new QHBoxLayout;
    copyLine->setSpacing(12);
    m_copyButton = new OutlineButton(tr("Copy diagnostics"), OutlineButtonStyle::window(), this);
    m_copyButton->setKeys(QStringLiteral("Ctrl+C"));
    connect(m_copyButton, &QPushButton::clicked, this, &PermissionsPage::copyDiagnostics);
    copyLine->addWidget(m_copyButton);
    copyLine->addWidget(new ThemedLabel(tr("Contains no clipboard content."), DesignStyle::font(11, QFont::Normal, true),
                                        Theme::inkSecondary, this));
    copyLine->addStretch(1);
    page->addLayout(copyLine);
    auto *copy = new QShortcut(QKeySequence::Copy, this);
    // Window scope means the focus need not be inside this page for Ctrl+C to copy the report.
    copy->setContext(Qt::WindowShortcut);
    connect(copy, &QShortcut::activated, this, &PermissionsPage::copyDiagnostics);

    m_error = plainLabel(QString(), DesignStyle::font(12), Theme::danger, this);
    m_error->setWordWrap(true);
    m_error->hide();
    page->addSpacing(6);
    page->addWidget(m_error);

    // A hidden error takes no room, so the two spacers add up to 12 pixels between the copy line
    // and the report. When the error is shown it has 6 above and 6 below.
    page->addSpacing(12 - 6);
    m_report = new ReportBox(this);
    auto *lines = new QVBoxLayout(m_report);
    lines->setContentsMargins(14, 14, 14, 14);
    lines->setSpacing(6);
    const QFont mono = DesignStyle::font(11, QFont::Normal, true);
    // The count must match the pairs of diagnosticsPairs. showReport stops at the shorter of the
    // two lists, so a seventh pair would be copied but not seen on screen.
    for (int i = 0; i < 6; ++i) {
        auto *line = new QHBoxLayout;
        line->setSpacing(0);
        ThemedLabel *key = plainLabel(QString(), mono, Theme::jsonKey, m_report);
        key->setFixedWidth(reportKeyWidth);
        ThemedLabel *value = plainLabel(QString(), mono, Theme::inkSecondary, m_report);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(key, 0, Qt::AlignTop);
        line->addWidget(value, 1, Qt::AlignTop);
        lines->addLayout(line);
        m_reportLines.append(std::make_pair(key, value));
    }
    page->addWidget(m_report);

    // Grants changed elsewhere show when the user comes back to the program.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A hidden page skips the work, since showEvent refreshes it before it is seen again.
        if (state == Qt::ApplicationActive && isVisible())
            refresh();
    });

    // Gives each row a tag and a warning level with no words yet, without asking the system
    // anything. It has to come after the rows and the report lines exist, as both are written to
    // here.
    for (Row row : {Row::pasteboard, Row::accessibility, Row::login})
        setStatus(row, Status{});
    showReport();
}

QString PermissionsPage::obstacleText(AccessibilityTrust::Obstacle obstacle)
{
    switch (obstacle) {
    case AccessibilityTrust::Obstacle::waylandSession:
        return tr("This is a Wayland session, where Quorvane can’t press keys in other apps. Sign in to an X11 (Xorg) "
                  "session to paste with Ctrl+Enter; until then a chosen clip is copied and you paste it yourself.");
    case AccessibilityTrust::Obstacle::noDisplay:
        return tr("Quorvane isn’t running on an X11 display, so it can’t press keys in other apps. Start it from your "
                  "desktop session.");
    case AccessibilityTrust::Obstacle::noXTest:
        return tr("The X server doesn’t offer the XTEST extension, which Quorvane needs to press keys in other apps. "
                  "Enable XTEST in the X server’s configuration and start Quorvane again.");
    // Leaves the switch for the general text below, which names no particular cause.
    case AccessibilityTrust::Obstacle::unknown: break;
    }
    return tr("This session offers Quorvane no way to press keys in other apps; a chosen clip is copied and you paste "
              "it yourself.");
}

PermissionsPage::Status PermissionsPage::pasteboardAccessStatus()
{
    return {StatusDot::Level::ok, QStringLiteral("allowed")};
}

// The state words are not passed through tr, unlike the titles, so tag and report use the same
// words in each interface language.
PermissionsPage::Status PermissionsPage::accessibilityStatus(bool trusted)
{
    return trusted ? Status{StatusDot::Level::ok, QStringLiteral("granted")}
                   : Status{StatusDot::Level::warn, QStringLiteral("not granted")};
}

// Only an enabled item counts as ok; the other states keep the row's button visible.
PermissionsPage::Status PermissionsPage::loginStatus(LoginItem::Status status)
{
    switch (status) {
    case LoginItem::Status::notRegistered: return {StatusDot::Level::warn, QStringLiteral("off")};
    case LoginItem::Status::enabled: return {StatusDot::Level::ok, QStringLiteral("on")};
    case LoginItem::Status::requiresApproval: return {StatusDot::Level::warn, QStringLiteral("requires approval")};
    case LoginItem::Status::notFound: return {StatusDot::Level::warn, QStringLiteral("not found")};
    }
    return {StatusDot::Level::warn, QStringLiteral("unknown")};
}

QString PermissionsPage::appLine(const std::optional<QString> &shortVersion, const std::optional<QString> &build,
                                 const QString &system, const QString &architecture)
{
    // The four values are filled in by one call, so a percent sign inside a value is not taken for
    // a placeholder. With neither version nor build recorded the line starts "Quorvane ? (?)".
    return QStringLiteral("Quorvane %1 (%2) \u00B7 %3 \u00B7 %4")
        .arg(shortVersion.value_or(QStringLiteral("?")), build.value_or(QStringLiteral("?")), system, architecture);
}

QString PermissionsPage::systemName()
{
    // Major and minor only: the patch level says nothing the report needs.
    const QStringList parts = QSysInfo::kernelVersion().split(u'.');
    // A kernel version of "6.1.0-13-amd64" splits into "6", "1" and "0-13-amd64", which gives
    // "Linux 6.1". One without a dot gives the major number alone.
    QString version = parts.value(0, QStringLiteral("?"));
    if (parts.size() > 1) {
        QString minor = parts.at(1);
        // "6.1-rc2" and the like: the digits only.
        qsizetype digits = 0;
        while (digits < minor.size() && minor.at(digits).isDigit())
            ++digits;
        version += u'.' + minor.left(digits);
    }
    return QStringLiteral("Linux ") + version;
}

// Cutting before padding makes each key exactly 20 characters wide, so the values line up in a
// fixed-width font: "app" is followed by 17 spaces.
QString PermissionsPage::reportText(const Pairs &pairs)
{
    QStringList lines;
    for (const auto &[key, value] : pairs)
        lines << key.left(reportKeyColumns).leftJustified(reportKeyColumns, u' ') + value;
    return lines.join(u'\n');
}

// Works from the stored statuses and count, so a copy made between two refreshes reports what was
// last read, not what the system would say now.
PermissionsPage::Pairs PermissionsPage::diagnosticsPairs() const
{
    return {
        {QStringLiteral("app"), appLine(recorded(QUORVANE_VERSION), recorded(QUORVANE_BUILD_NUMBER), systemName(),
                                        QSysInfo::buildCpuArchitecture())},
        {QStringLiteral("clipboard.access"), status(Row::pasteboard).value},
        {QStringLiteral("accessibility"), status(Row::accessibility).value},
        {QStringLiteral("launchAtLogin"), status(Row::login).value},
        {QStringLiteral("store"), QStringLiteral("SQLCipher \u00B7 AES-256 \u00B7 %1 clips").arg(QLocale().toString(m_clipCount))},
        {QStringLiteral("clipboardContent"), QStringLiteral("not included")},
    };
}

PermissionsPage::Status PermissionsPage::status(Row row) const
{
    return m_statuses[int(row)];
}

QPushButton *PermissionsPage::actionButton(Row row) const
{
    QPushButton *button = m_rows.at(int(row))->action();
    // Asks whether the button would show if the page did. Plain isVisible would answer false for
    // as long as the page itself is off screen.
    return button->isVisibleTo(const_cast<PermissionsPage *>(this)) ? button : nullptr;
}

QString PermissionsPage::fixItText() const
{
    // isHidden looks at the label's own state, so the text can be read even while the page is not
    // on screen.
    return m_fixIt->isHidden() ? QString() : m_fixIt->text();
}

QString PermissionsPage::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void PermissionsPage::showEvent(QShowEvent *event)
{
    refresh();
    QWidget::showEvent(event);
}

void PermissionsPage::setStatus(Row row, const Status &status)
{
    // The report reads the array and the user sees the row. Writing both in this one place keeps
    // them from disagreeing.
    m_statuses[int(row)] = status;
    m_rows.at(int(row))->setStatus(status);
}

void PermissionsPage::refresh()
{
    setStatus(Row::pasteboard, pasteboardAccessStatus());
    // With no accessibility service the grant counts as missing.
    setStatus(Row::accessibility, accessibilityStatus(m_context.accessibility && m_context.accessibility->isTrusted()));
    // Without a login item the row keeps the status it had, at first the wordless warning from the
    // constructor.
    if (m_context.loginItem)
        setStatus(Row::login, loginStatus(m_context.loginItem->status()));
    if (m_fixIt->isVisible() && status(Row::accessibility).level == StatusDot::Level::ok)
        m_fixIt->hide();
    // Shows the new statuses at once, with the previous clip count, instead of waiting for the
    // store.
    showReport();

    // Numbers this refresh so that late answers can be told apart. If refresh 5 starts while 4 is
    // waiting, the answer to 4 finds the counter at 5 and is dropped, and no refreshed signal is
    // emitted for it.
    const quint64 generation = ++m_countGeneration;
    if (!m_context.clipStore) {
        m_clipCount = 0;
        showReport();
        emit refreshed();
        return;
    }
    // Passing the page as context runs the continuation on the page's thread and drops it if the
    // page is gone. Taking the future instead of its value lets a failed count arrive here too.
    m_context.clipStore->count().then(this, [this, generation](QFuture<qint64> count) {
        // Only the newest refresh's count is shown.
        if (generation != m_countGeneration)
            return;
        try {
            // result rethrows the store's exception, if there was one; the count then falls back
            // to 0 and the refresh still completes.
            m_clipCount = count.result();
        } catch (...) {
            m_clipCount = 0;
        }
        showReport();
        emit refreshed();
    });
}

void PermissionsPage::showReport()
{
    const Pairs pairs = diagnosticsPairs();
    for (qsizetype i = 0; i < pairs.size() && i < m_reportLines.size(); ++i) {
        m_reportLines[i].first->setText(pairs[i].first);
        m_reportLines[i].second->setText(pairs[i].second);
    }
}

void PermissionsPage::enableLogin()
{
    if (!m_context.loginItem)
        return;
    // Linux has no pane where a waiting item is approved; the refreshed row says so.
    if (m_context.loginItem->status() != LoginItem::Status::requiresApproval) {
        try {
            m_context.loginItem->registerItem();
        } catch (const LoginItemError &) {
            // The refreshed row shows the real status.
        }
    }
    // Runs after a success, a failure and a skipped registration alike, so the row is set from
    // what the login item reports, not from what was attempted.
    refresh();
}

void PermissionsPage::copyDiagnostics()
{
    PasteboardItem item;
    item.string = reportText(diagnosticsPairs());
    // Our own marker: capture skips this change, so the report never enters the history.
    item.markers = {QString(PasteboardMarker::internal)};
    // A missing clipboard service is treated like a failed write: the error appears and the button
    // text is left alone.
    if (!m_context.pasteboard || !m_context.pasteboard->write(item)) {
        m_error->setText(tr("The report could not be copied: the clipboard could not be taken."));
        m_error->show();
        return;
    }
    // Clears the message of an earlier failed copy.
    m_error->hide();
    showCopied(true);
    // Each copy ends "Copied" 1.5 s later, whatever copies came after it.
    if (m_context.clock) {
        // The page owns the timer, so a pending one dies with it. With copies at 0 and 1 s, the
        // first timer restores the text at 1.5 s and the second, at 2.5 s, finds it already
        // restored.
        ClockTimer *timer = m_context.clock->createTimer(this);
        connect(timer, &ClockTimer::timeout, this, [this, timer] {
            // The timer is still emitting its signal here, so it may only be deleted once control
            // is back in the event loop.
            timer->deleteLater();
            showCopied(false);
        });
        timer->start(1500ms);
    } else {
        QTimer::singleShot(1500ms, this, [this] { showCopied(false); });
    }
}

void PermissionsPage::showCopied(bool copied)
{
    m_copied = copied;
    m_copyButton->setText(copied ? tr("Copied") : tr("Copy diagnostics"));
    // What a screen reader says follows the button's text.
    m_copyButton->setAccessibleName(m_copyButton->text());
}
