#pragma once

#include <QColor>
#include <QIconEngine>
#include <QPainterPath>

// The tray glyph as an icon, drawn at whatever size the tray asks for. Its name is the
// installed symbolic icon, when there is one: a StatusNotifierItem host then loads that
// by name and colours it as its own icons; every other tray paints the glyph in `ink`.
class StatusGlyphIconEngine final : public QIconEngine
{
public:
    StatusGlyphIconEngine(QPainterPath glyph, QColor ink, QString iconName);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override { return m_iconName; }
    QString key() const override { return QStringLiteral("StatusGlyphIconEngine"); }
    QIconEngine *clone() const override;

private:
    QPainterPath m_glyph;
    QColor m_ink;
    QString m_iconName;
};
