#pragma once

#include "design/Symbol.h"

#include <QPushButton>

#include <optional>

class QPainter;

// A push button labelled in one row: an optional leading symbol, the title and an
// optional key hint, centred. It is as wide as its label plus the padding either side
// and has a fixed height; a squeezable one stretches with its layout, is reached with
// Tab and gives up its key hint first. The frame, the colours and how the hint looks
// are the kind of button's own.
class LabeledButton : public QPushButton
{
    Q_OBJECT

public:
    // Drawn after the title, such as "Ctrl+K"; empty for none.
    QString keys() const { return m_keys; }
    void setKeys(const QString &keys);
    std::optional<Symbol> symbol() const { return m_symbol; }
    void setSymbol(Symbol symbol);

    QSize sizeHint() const override;
    // A squeezable button gives up its key hint first.
    QSize minimumSizeHint() const override;
    // The size with `keys` as the hint, whatever the current one.
    QSize sizeHintWith(const QString &keys) const;

protected:
    struct Layout
    {
        int height;
        int padding;
        int keysGap;
        qreal symbolGap;
        bool squeezable;
    };

    LabeledButton(const QString &title, const Layout &layout, QWidget *parent);

    // The hint drawn as 10 px mono text.
    static QFont keysFont();
    // How wide `keys` is drawn as the hint; as text in keysFont() unless the kind of
    // button draws it otherwise.
    virtual qreal keysWidth(const QString &keys) const;
    // Draws the symbol and the title in `ink` where the label starts (centred, or at the
    // padding when squeezed below it) and answers where the hint starts.
    qreal paintLabel(QPainter &painter, const QColor &ink) const;

private:
    qreal labelWidth(const QString &keys) const;

    Layout m_layout;
    QString m_keys;
    std::optional<Symbol> m_symbol;
};
