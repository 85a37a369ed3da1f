#pragma once

#include "panel/GuardState.h"

#include <QWidget>

class PanelViewModel;

// The line across the bottom of the panel: the guard dot, " · AES-256 · " and the clip
// count, the key hints of the three main commands (not when compact), and the secrets
// intercepted today, or in their place why the last command failed. Every element stays
// on one line.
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
    // What the line shows at its width: the text after the dot, the text at the right
    // end (the secrets of the day, or why the last command failed), and whether the key
    // hints show. Shorter texts make room for the hints.
    struct Shown
    {
        QString left;
        QString right;
        bool hints = false;
        bool failure = false;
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
