#pragma once

#include <QWidget>

class FilterChip;
class GuardStatus;
class PanelViewModel;
class QHBoxLayout;
class QLineEdit;

// The strip across the top of the panel: a magnifying glass, the filter chips, the
// search field bound to the model's query, and the guard status at the right end.
// Keys that act on the panel are taken by the window before the field sees them, so
// the row reacts only to typing and clicks.
class SearchRow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 52;
    static constexpr int fieldMinimumWidth = 100;

    explicit SearchRow(PanelViewModel &model, QWidget *parent = nullptr);

    QLineEdit &field() const { return *m_field; }
    GuardStatus &guardStatus() const { return *m_status; }
    QList<FilterChip *> chips() const { return m_chips; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildChips();
    void fitChips();
    void queryChanged();
    void applyColors();

    PanelViewModel &m_model;
    QHBoxLayout *m_layout = nullptr;
    QLineEdit *m_field = nullptr;
    GuardStatus *m_status = nullptr;
    QList<FilterChip *> m_chips;
};
