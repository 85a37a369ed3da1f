#pragma once

#include "settings/ChoiceOption.h"

#include <QList>
#include <QWidget>

#include <optional>

// A segmented control with one segment per option. The segments whose value equals the
// selection are drawn selected (none when no option matches). A click, the arrow keys or
// a screen reader's action on a segment select it and report it through activated(); the
// mouse wheel never does, so scrolling a page over it changes nothing.
class LedgerSegmented final : public QWidget
{
    Q_OBJECT

public:
    LedgerSegmented(QList<ChoiceOption> options, QVariant selection, qreal fontSize = 12,
                    std::optional<int> segmentWidth = std::nullopt, QWidget *parent = nullptr);

    QVariant selection() const { return m_selection; }
    // Follows the bound value; tells nobody.
    void setSelection(const QVariant &value);
    const QList<ChoiceOption> &options() const { return m_options; }
    // The rectangle of segment `index`, for tests and the accessibility tree.
    QRectF segmentRect(qsizetype index) const;
    // The option drawn selected, -1 when none is.
    qsizetype selectedIndex() const;
    // Selects option `index` and reports it, as a click on it does.
    void choose(qsizetype index);

    QSize sizeHint() const override;
    // Narrower than its natural size only where the labels' padding gives way.
    QSize minimumSizeHint() const override;

signals:
    // The user chose the option with `value`.
    void activated(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    qreal labelWidth(qsizetype index) const;
    qreal widthWith(qreal padding) const;
    qreal padding() const;
    qreal segmentWidthAt(qsizetype index) const;
    void select(const QVariant &value);
    void describeSelection();

    QList<ChoiceOption> m_options;
    QVariant m_selection;
    qreal m_fontSize;
    std::optional<int> m_segmentWidth;
    // Each label's width, measured once: every paint and hit test asks for all of them.
    mutable QList<qreal> m_labelWidths;
};
