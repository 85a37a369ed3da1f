#pragma once

#include <QWidget>

class OutlineButton;
class PrimaryButton;
class PanelViewModel;
class TextButton;

// The commands under a clip's preview: paste (or copy when keystrokes cannot be sent),
// plain paste, the action palette, pin and delete. Of three layouts it shows the first
// that fits: with key hints; without them; without "Plain" as well.
class PreviewActionBar final : public QWidget
{
    Q_OBJECT

public:
    enum class Layout { hintsAndPlain, plain, compact };

    explicit PreviewActionBar(PanelViewModel &model, QWidget *parent = nullptr);

    // Titles from the model: "Paste" or "Copy", "Pin" or "Unpin".
    void refresh();
    Layout layout() const { return m_layout; }
    // The width a layout needs.
    int neededWidth(Layout layout) const;

    PrimaryButton *primaryButton() const { return m_primary; }
    OutlineButton *plainButton() const { return m_plain; }
    OutlineButton *actionsButton() const { return m_actions; }
    TextButton *pinButton() const { return m_pin; }
    TextButton *deleteButton() const { return m_delete; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    PanelViewModel &m_model;
    Layout m_layout = Layout::hintsAndPlain;
    PrimaryButton *m_primary;
    OutlineButton *m_plain;
    OutlineButton *m_actions;
    TextButton *m_pin;
    TextButton *m_delete;
};
