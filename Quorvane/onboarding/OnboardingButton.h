#pragma once

#include "design/DesignStyle.h"
#include "design/Symbol.h"

#include <QPushButton>

#include <optional>

// The walkthrough's filled accent button (the settings design's primary look), whose
// label may carry a leading symbol and a trailing key hint in small monospaced type.
// A disabled one is drawn at `disabledOpacity` and takes neither clicks nor Return.
class OnboardingButton final : public QPushButton
{
    Q_OBJECT

public:
    explicit OnboardingButton(const QString &text, QWidget *parent = nullptr);

    void setSymbol(Symbol symbol);
    std::optional<Symbol> symbol() const { return m_symbol; }
    // Drawn after the text at 60 % opacity, such as "↩".
    void setHint(const QString &hint);
    QString hint() const { return m_hint; }
    void setDisabledOpacity(qreal opacity);
    // The opacity the button is drawn at now.
    qreal drawnOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    qreal contentWidth() const;

    std::optional<Symbol> m_symbol;
    QString m_hint;
    qreal m_disabledOpacity = 0.4;
};
