#pragma once

#include "design/StatusDot.h"
#include "platform/AccessibilityTrust.h"
#include "platform/LoginItem.h"
#include "settings/SettingsContext.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class OutlineButton;
class PermissionRow;
class QPushButton;
class ThemedLabel;

// What the system has granted the program (clipboard access, Accessibility, launch at
// login) with the one fix-it of each missing grant, and a short diagnostics report that
// holds no clipboard content, copied as plain text marked as our own so capture skips
// it. The statuses and the clip count are read when the page is shown and each time
// the program becomes active; the count comes from the store on its own thread.
class PermissionsPage final : public QWidget
{
    Q_OBJECT

public:
    // The state of one row: its level, and the state in words that both its tag and the
    // report show.
    struct Status {
        StatusDot::Level level = StatusDot::Level::warn;
        QString value;

        bool operator==(const Status &) const = default;
    };
    enum class Row { pasteboard, accessibility, login };
    using Pairs = QList<std::pair<QString, QString>>;

    explicit PermissionsPage(const SettingsContext &context, QWidget *parent = nullptr);

    // Reads the three statuses again and asks the store for the clip count.
    void refresh();
    // The report's six lines, from the current state.
    Pairs diagnosticsPairs() const;
    // Writes the report to the clipboard and shows "Copied" for 1.5 s.
    void copyDiagnostics();

    Status status(Row row) const;
    qint64 clipCount() const { return m_clipCount; }
    bool copied() const { return m_copied; }
    // The row's fix-it button; none while the row is fine.
    QPushButton *actionButton(Row row) const;
    OutlineButton *copyButton() const { return m_copyButton; }
    // The explanation the Accessibility fix-it shows; empty until asked for.
    QString fixItText() const;
    QString errorText() const;

    // The Accessibility fix-it: what the session lacks and what to do about it.
    static QString obstacleText(AccessibilityTrust::Obstacle obstacle);
    // Linux has no clipboard-access prompt: reading is always allowed.
    static Status pasteboardAccessStatus();
    static Status accessibilityStatus(bool trusted);
    static Status loginStatus(LoginItem::Status status);
    // The "app" value: version, build, system and processor architecture.
    static QString appLine(const std::optional<QString> &shortVersion, const std::optional<QString> &build,
                           const QString &system, const QString &architecture);
    // "Linux" with the kernel's major and minor version.
    static QString systemName();
    // Each key padded (or cut) to 20 characters followed by its value, one line each,
    // joined by line feeds with none after the last.
    static QString reportText(const Pairs &pairs);

signals:
    // A refresh has read everything, the clip count included.
    void refreshed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setStatus(Row row, const Status &status);
    void showReport();
    void enableLogin();
    void showCopied(bool copied);

    SettingsContext m_context;
    Status m_statuses[3];
    qint64 m_clipCount = 0;
    quint64 m_countGeneration = 0;
    bool m_copied = false;
    QList<PermissionRow *> m_rows;
    ThemedLabel *m_fixIt;
    OutlineButton *m_copyButton;
    ThemedLabel *m_error;
    QWidget *m_report;
    QList<std::pair<ThemedLabel *, ThemedLabel *>> m_reportLines;
};
