#include "EventWaits.h"
#include "SettingsFixture.h"

#include "design/OutlineButton.h"
#include "design/Theme.h"
#include "lock/PasswordDialog.h"
#include "settings/AppChip.h"
#include "settings/ApplicationChooser.h"
#include "settings/HistoryPage.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <functional>

namespace {

enum class Window { passwordDialog, toolTip, clearFromAppMenu, clearAlert, applicationChooser };

// How light a window is drawn: the lightness of its most common colour (its background),
// and how many of its pixels are the theme's text colour of an appearance.
struct Drawn
{
    qreal background = 0;
    int inkPixels = 0;
};

Drawn measure(QWidget *window, Appearance appearance)
{
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    const QColor ink = Theme::ink.resolve(appearance);
    Drawn drawn;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            ++counts[pixel.rgb()];
            if (std::abs(pixel.red() - ink.red()) + std::abs(pixel.green() - ink.green())
                    + std::abs(pixel.blue() - ink.blue()) < 24)
                ++drawn.inkPixels;
        }
    }
    const auto most = std::max_element(counts.cbegin(), counts.cend());
    drawn.background = QColor::fromRgb(most.key()).lightnessF();
    return drawn;
}

} // namespace

Q_DECLARE_METATYPE(Window)

// Qt's own windows that the program opens, drawn by the style from a palette: each
// follows the theme's appearance, not the desktop's palette, and changes with it while
// it is open.
class tst_StandardWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<QWidget> m_owner;

    // Opens the window of `kind` as the program does and hands it to `check` while it is
    // shown. A menu runs its own loop until `check` returns.
    void withOpen(Window kind, const std::function<void(QWidget *)> &check)
    {
        switch (kind) {
        case Window::passwordDialog: {
            PasswordDialog dialog(QStringLiteral("Quorvane wants to show the clipboard history."));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog, 60000));
            check(&dialog);
            return;
        }
        case Window::toolTip: {
            auto *chip = new AppChip(QStringLiteral("org.example.Editor"), std::nullopt);
            m_owner.reset(chip);
            chip->show();
            QVERIFY(QTest::qWaitForWindowExposed(chip, 60000));
            QToolTip::showText(chip->mapToGlobal(chip->rect().center()), chip->toolTip(), chip);
            QWidget *tip = nullptr;
            QTRY_VERIFY((tip = toolTipWindow()));
            QTRY_VERIFY(tip->isVisible());
            check(tip);
            QToolTip::hideText();
            return;
        }
        case Window::clearFromAppMenu:
        case Window::clearAlert: {
            m_fixture->addClip(QStringLiteral("notes"), 0, QStringLiteral("org.example.Editor"));
            auto *page = new HistoryPage(m_fixture->context());
            m_owner.reset(page);
            QSignalSpy shown(page, &HistoryPage::figuresShown);
            page->show();
            QVERIFY(shown.wait(60000));
            if (kind == Window::clearAlert) {
                QTest::mouseClick(page->clearAllButton(), Qt::LeftButton);
                QTRY_VERIFY(page->confirmation() && page->confirmation()->isVisible());
                QVERIFY(QTest::qWaitForWindowExposed(page->confirmation(), 60000));
                check(page->confirmation());
                page->confirmation()->reject();
                return;
            }
            // The button opens its menu in a loop of its own.
            auto *button = qobject_cast<QPushButton *>(page->appMenu()->parentWidget());
            QVERIFY(button);
            bool checked = false;
            QTimer::singleShot(0, this, [&] {
                QMenu *menu = page->appMenu();
                QTRY_VERIFY(menu->isVisible());
                QVERIFY(QTest::qWaitForWindowExposed(menu, 60000));
                check(menu);
                checked = true;
                menu->close();
            });
            button->showMenu();
            QVERIFY(checked);
            return;
        }
        case Window::applicationChooser: {
            ApplicationChooser chooser(m_fixture->applications);
            chooser.show();
            QVERIFY(QTest::qWaitForWindowExposed(&chooser, 60000));
            check(&chooser);
            return;
        }
        }
    }

    static QWidget *toolTipWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QTipLabel") && widget->isVisible())
                return widget;
        }
        return nullptr;
    }

private slots:
    void init() { m_fixture = std::make_unique<SettingsFixture>(); }

    void cleanup()
    {
        Theme::shared().setForcedAppearance(std::nullopt);
        m_owner.reset();
        m_fixture.reset();
    }

    void followsTheAppearance_data()
    {
        QTest::addColumn<Window>("window");
        QTest::newRow("password dialog") << Window::passwordDialog;
        QTest::newRow("tooltip") << Window::toolTip;
        QTest::newRow("History's Clear from app menu") << Window::clearFromAppMenu;
        QTest::newRow("History's clear alert") << Window::clearAlert;
        QTest::newRow("Exclude an app") << Window::applicationChooser;
    }

    void followsTheAppearance()
    {
        QFETCH(Window, window);
        Theme::shared().setForcedAppearance(Appearance::dark);
        withOpen(window, [](QWidget *shown) {
            // Drawn dark with the theme's light text, whatever the desktop's palette.
            const Drawn dark = measure(shown, Appearance::dark);
            QVERIFY2(dark.background < 0.25, qPrintable(QString::number(dark.background)));
            QVERIFY2(dark.inkPixels > 5, qPrintable(QString::number(dark.inkPixels)));

            // And light once the appearance turns, while it is open.
            Theme::shared().setForcedAppearance(Appearance::light);
            QCoreApplication::processEvents();
            const Drawn light = measure(shown, Appearance::light);
            QVERIFY2(light.background > 0.85, qPrintable(QString::number(light.background)));
            QVERIFY2(light.inkPixels > 5, qPrintable(QString::number(light.inkPixels)));
        });
    }
};

QTEST_MAIN(tst_StandardWindows)
#include "tst_StandardWindows.moc"
