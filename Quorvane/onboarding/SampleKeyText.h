#pragma once

#include <QWidget>

// The sample key in full, wrapping anywhere inside its width. Clicking it selects the
// whole key and Ctrl+C (or "Copy" in its menu) asks for it to be copied. It never
// offers itself as the X11 PRIMARY selection, so nothing of the key lingers there.
class SampleKeyText final : public QWidget
{
    Q_OBJECT

public:
    explicit SampleKeyText(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void copyRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QList<QString> lines(int width) const;

    QString m_text;
    QFont m_font;
    bool m_selected = false;
};
