/*
 * Lets a test paint a view and read back the strings it drew. A QPainter opened on the recorder
 * gets the nested engine, which appends the string of each text item to the recorder's list and
 * drops everything else. The list is never cleared, so paintings made one after another on the
 * same recorder add up in drawing order.
 */
#pragma once

// A paint device that keeps every text drawn on it, so a test can see what a view
// really paints (a delegate's text is in no widget).

#include <QPaintDevice>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>
#include <QTextItem>

#include <memory>

class TextRecorder final : public QPaintDevice
{
public:
    explicit TextRecorder(QSize size) : m_size(size), m_engine(std::make_unique<Engine>(m_texts)) { }
    ~TextRecorder() override = default;

    QPaintEngine *paintEngine() const override { return m_engine.get(); }
    const QStringList &texts() const { return m_texts; }

protected:
    // Describes a 32-bit surface at 96 dpi, so fonts get their size without a screen. The
    // millimetres follow from 25.4 mm per 96 pixels in whole numbers: 400 pixels give 400 * 254 /
    // 960 = 105.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 0xffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine final : public QPaintEngine
    {
    public:
        explicit Engine(QStringList &texts) : QPaintEngine(AllFeatures), m_texts(texts) { }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // Clip, pen colour and opacity are ignored, so text painted outside the clip is recorded
        // too.
        void updateState(const QPaintEngineState &) override { }
        // Shapes are dropped; the base class would turn each into another shape.
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { }
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override { }
        void drawRects(const QRect *, int) override { }
        void drawRects(const QRectF *, int) override { }
        void drawLines(const QLine *, int) override { }
        void drawLines(const QLineF *, int) override { }
        void drawEllipse(const QRectF &) override { }
        void drawEllipse(const QRect &) override { }
        void drawPath(const QPainterPath &) override { }
        void drawPoints(const QPointF *, int) override { }
        void drawPoints(const QPoint *, int) override { }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override { }
        // One drawn string can arrive as several items, for instance where the font changes, and
        // then fills several entries.
        void drawTextItem(const QPointF &, const QTextItem &item) override { m_texts.append(item.text()); }
        Type type() const override { return User; }

    private:
        QStringList &m_texts;
    };

    QSize m_size;
    QStringList m_texts;
    // Declared after m_texts because the engine holds a reference to that list: it is built later
    // and destroyed earlier.
    std::unique_ptr<Engine> m_engine;
};
