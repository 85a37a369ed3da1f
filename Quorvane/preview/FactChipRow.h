#pragma once

#include "preview/FactChip.h"

#include <QWidget>

#include <functional>

// A row of fact chips, 6 px apart, from the left. The chips are asked for each time the
// row is drawn, so facts that depend on the time are current whenever they are seen.
class FactChipRow final : public QWidget
{
    Q_OBJECT

public:
    using Provider = std::function<QList<FactChip>()>;

    explicit FactChipRow(Provider provider, QWidget *parent = nullptr);

    // The chips as drawn last.
    const QList<FactChip> &chips() const { return m_chips; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void drawn(const QList<FactChip> &chips);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    Provider m_provider;
    QList<FactChip> m_chips;
};
