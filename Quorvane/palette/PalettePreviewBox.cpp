#include "palette/PalettePreviewBox.h"

#include "design/DesignStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace {

// The text as one layout sees it: line feeds and lone carriage returns break lines, the
// carriage return of a CRLF takes no room. Same length, so colour runs keep their places.
QString forLayout(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n')
            text[i] = QChar::LineSeparator;
        else if (text.at(i) == u'\r')
            text[i] = i + 1 < text.size() && text.at(i + 1) == u'\n' ? QChar(0x200B) : QChar::LineSeparator;
    }
    return text;
}

} // namespace

PalettePreviewBox::PalettePreviewBox(QWidget *parent) : QWidget(parent) {}

void PalettePreviewBox::setContent(const QString &text, const QFont &font, const ThemeColor &color,
                                   const QList<QTextLayout::FormatRange> &runs)
{
    m_text = text;
    m_font = font;
    m_color = color;
    m_runs.clear();
    // A run past the end of the text (a string cut in the middle) is cut to it.
    for (QTextLayout::FormatRange run : runs) {
        if (run.start < 0 || run.start >= text.size() || run.length <= 0)
            continue;
        run.length = std::min<int>(run.length, int(text.size()) - run.start);
        m_runs.append(run);
    }
    setAccessibleDescription(text);
    update();
}

void PalettePreviewBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    p.fillPath(shape, DesignStyle::color(Theme::windowBackground));
    p.setClipPath(shape);

    const QRectF content = box.adjusted(8, 8, -8, -8);
    QTextLayout layout(forLayout(m_text), m_font);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(m_runs);
    layout.beginLayout();
    qreal y = 0;
    for (int lines = 0; lines < maximumLines; ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(content.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (y > content.height() + line.height())
            break;
    }
    layout.endLayout();
    p.setPen(DesignStyle::color(m_color));
    p.save();
    p.setClipRect(content.adjusted(0, 0, 0, 8), Qt::IntersectClip);
    layout.draw(&p, content.topLeft());
    p.restore();

    // The border is drawn inside the edge, over the text.
    p.setClipping(false);
    p.setPen(QPen(DesignStyle::color(Theme::hairline), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
}
