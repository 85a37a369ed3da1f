#pragma once

#include "panel/GuardState.h"

#include <QWidget>

class PanelViewModel;

// The line across the bottom of the panel: the guard dot, " · AES-256 · " and the clip
// count, the key hints of the three main commands (not when compact), and the secrets
// intercepted today. Every element stays on one line.
class StatusLine final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int lineHeight = 26;

    explicit StatusLine(PanelViewModel &model, QWidget *parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    // The texts as shown.
    static QString guardText(const GuardState &state);
    static QString clipsText(qint64 count);
    static QString secretsText(qint64 count);
    struct Hint
    {
        QString keys;
        QString label;
    };
    static QList<Hint> hints();
    // What the line shows at its width: the text after the dot, the secrets text, and
    // whether the key hints show. Shorter texts make room for the hints.
    struct Shown
    {
        QString left;
        QString right;
        bool hints = false;
    };
    Shown shown() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    static qreal hintsWidth();

    PanelViewModel &m_model;
    bool m_compact = false;
};
