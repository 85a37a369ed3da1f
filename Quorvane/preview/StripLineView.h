#pragma once

#include "preview/StripLine.h"

#include <QWidget>

// Draws a StripLine on one line in 11 px mono: the badge in bold and its colour with
// the details after it, then "from" and the source, then the time. When space runs
// short only the source is shortened.
class StripLineView final : public QWidget
{
    Q_OBJECT

public:
    explicit StripLineView(QWidget *parent = nullptr);

    void setLine(const StripLine &line);
    const StripLine &line() const { return m_line; }

    // The three texts as drawn, before any shortening.
    QString badgeText() const;
    QString sourceText() const;
    QString timeText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StripLine m_line;
};
