#pragma once

#include <QWidget>

// A revealed secret, drawn in 13 px mono at most six lines high, its middle elided
// when longer. Deliberately not a label or a text field: the text is painted only, so
// it cannot be selected (nothing reaches the X11 PRIMARY selection) and it is hidden
// from accessibility (a screen reader never speaks it).
class RevealedTextView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxLines = 6;

    explicit RevealedTextView(QWidget *parent = nullptr);

    void setSecret(const QString &text);
    void clear();
    bool isEmpty() const { return m_text.isEmpty(); }

    // The lines drawn at `width`: all of them, or the first and last lines around an
    // ellipsis line when there are more than six.
    QStringList visibleLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
