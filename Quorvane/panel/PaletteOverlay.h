#pragma once

#include <QWidget>

#include <functional>

// The layer over the whole card while the action palette is open: invisible, it takes
// every click outside the palette card and closes the palette with it.
class PaletteOverlay final : public QWidget
{
    Q_OBJECT

public:
    // The palette card's top-right corner sits this far below the top and in from the right.
    static constexpr int cardTop = 112;
    static constexpr int cardTrailing = 12;

    explicit PaletteOverlay(QWidget *parent = nullptr);

    std::function<void()> onOutsideClick;
    // Takes ownership of the palette card and keeps it at its corner.
    void setCard(QWidget *card);
    QWidget *card() const { return m_card; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeCard();

    QWidget *m_card = nullptr;
};
