#pragma once

#include <QAbstractButton>
#include <QKeyCombination>

#include <optional>

class PanelShortcut;
class QKeyEvent;

// Shows the global shortcut that opens the panel as key caps and records a new one: a
// click starts recording, the next combination typed anywhere in the program becomes
// the shortcut (registered at once), Escape ends without a change, Backspace or Delete
// alone clears it. A combination that is refused or that another program holds keeps
// the old shortcut and is reported through error(). While recording every key press of
// the program is taken; recording ends whenever the recorder is hidden (its page or
// window goes), destroyed, or the program loses the focus.
class ShortcutRecorder final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ShortcutRecorder(PanelShortcut &shortcut, QWidget *parent = nullptr);
    ~ShortcutRecorder() override;

    bool isRecording() const { return m_recording; }
    std::optional<QKeyCombination> shortcut() const { return m_shortcut; }
    // Why the last combination was not taken, or why the stored one does not work;
    // empty when all is well.
    QString error() const { return m_error; }
    // The texts of the key caps shown for `combination`.
    static QStringList keycapParts(QKeyCombination combination);

    void startRecording();
    void stopRecording();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void errorChanged(const QString &error);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleKeyPress(const QKeyEvent &event);
    void readShortcut();
    void describe();
    void announceRecording();
    void setError(const QString &error);

    PanelShortcut &m_panelShortcut;
    std::optional<QKeyCombination> m_shortcut;
    bool m_recording = false;
    bool m_hovering = false;
    QString m_error;
};
