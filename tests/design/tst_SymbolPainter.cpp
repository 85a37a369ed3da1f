#include "design/SymbolPainter.h"

#include <QImage>
#include <QMetaEnum>
#include <QPainter>
#include <QTest>

class tst_SymbolPainter : public QObject
{
    Q_OBJECT

private slots:
    // Every symbol leaves ink at every size the windows draw it, from the list's 9 px
    // pin to the walkthrough's 40 px logo, also on a high-density screen.
    void everySymbolDrawsSomething_data()
    {
        QTest::addColumn<Symbol>("symbol");
        QTest::addColumn<qreal>("side");
        QTest::addColumn<qreal>("ratio");
        const QMetaEnum symbols = QMetaEnum::fromType<Symbol>();
        for (int i = 0; i < symbols.keyCount(); ++i) {
            const auto symbol = static_cast<Symbol>(symbols.value(i));
            for (const qreal side : {9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 16.0, 22.0, 28.0, 32.0, 40.0})
                QTest::addRow("%s %g px", symbols.key(i), side) << symbol << side << 1.0;
            QTest::addRow("%s 11 px at 2x", symbols.key(i)) << symbol << 11.0 << 2.0;
        }
    }
    void everySymbolDrawsSomething()
    {
        QFETCH(Symbol, symbol);
        QFETCH(qreal, side);
        QFETCH(qreal, ratio);
        const int margin = 4;
        QImage image(QSize(qCeil(side) + 2 * margin, qCeil(side) + 2 * margin) * ratio,
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            SymbolPainter::paint(p, symbol, QRectF(margin, margin, side, side), Qt::black);
        }
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        // More than a speck: at least a stroke across a fifth of the box.
        QVERIFY2(inked >= side * ratio * ratio / 5, qPrintable(QStringLiteral("%1 pixels inked").arg(inked)));
    }

    // The painter leaves the painter as it found it, so a view draws on after a symbol.
    void paintingRestoresThePainter()
    {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        const QPen pen(Qt::red, 3);
        p.setPen(pen);
        p.setOpacity(0.5);
        SymbolPainter::paint(p, Symbol::link, QRectF(4, 4, 20, 20), Qt::black, 1.6);
        QCOMPARE(p.pen(), pen);
        QCOMPARE(p.opacity(), 0.5);
        QVERIFY(p.transform().isIdentity());
    }
};

QTEST_MAIN(tst_SymbolPainter)
#include "tst_SymbolPainter.moc"
