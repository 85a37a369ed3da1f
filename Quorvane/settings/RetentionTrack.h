#pragma once

#include "settings/ChoiceOption.h"

#include <QList>
#include <QWidget>

// A horizontal track with evenly spaced stops, filled up to the selected stop (the
// first stop whose value equals the selection, else the first), a label under each.
// A click, the arrow keys or an accessibility adjustment choose a stop and report it
// through activated(); the mouse wheel never does, since a shorter retention deletes
// history.
class RetentionTrack final : public QWidget
{
    Q_OBJECT

public:
    // `stops` must not be empty.
    RetentionTrack(QList<ChoiceOption> stops, QVariant selection, QWidget *parent = nullptr);

    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant &value);
    qsizetype selectedIndex() const;
    const QList<ChoiceOption> &stops() const { return m_stops; }
    // The centre of stop `index` at the current width.
    qreal stopCentre(qsizetype index) const;
    // Chooses stop `index` as a click on it would; past the first or the last stop
    // nothing changes.
    void chooseStop(qsizetype index);

    QSize sizeHint() const override { return {360, 44}; }
    QSize minimumSizeHint() const override { return {int(m_stops.size()) * 48, 44}; }

signals:
    void activated(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    qreal segmentWidth() const { return qreal(width()) / m_stops.size(); }
    void selectionChanged();

    QList<ChoiceOption> m_stops;
    QVariant m_selection;
};
