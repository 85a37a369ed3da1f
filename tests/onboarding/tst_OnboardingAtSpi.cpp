#include "AtSpiSteps.h"
#include "EventWaits.h"
#include "OnboardingFixture.h"

#include "FakeGlobalShortcut.h"
#include "FakeLoginItem.h"

#include "shortcut/PanelShortcut.h"
#include "design/PrimaryButton.h"
#include "onboarding/DemoStep.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/ProtectedRow.h"
#include "preferences/SettingsStore.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The walkthrough driven through the desktop's accessibility bus by a separate program
// (pyatspi), as a screen reader drives it.
class tst_OnboardingAtSpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!AtSpiSteps::available())
            QFAIL("python3-pyatspi is missing (scripts/install-deps.sh test)");
    }

    void theCaughtKeyIsOneElement()
    {
        OnboardingFixture f;
        FakeLoginItem loginItem;
        FakeGlobalShortcut globalShortcut;
        QTemporaryDir folder;
        SettingsStore settings{
            std::make_unique<QSettings>(folder.filePath(QStringLiteral("s.conf")), QSettings::IniFormat)};
        PanelShortcut panelShortcut{globalShortcut, settings.togglePanelShortcut()};
        const std::unique_ptr<OnboardingModel> model = f.makeModel(Step::demo);
        OnboardingView view(*model, OnboardingView::Services{&panelShortcut, &loginItem});
        view.show();
        auto *demo = qobject_cast<DemoStep *>(view.stepView());
        QVERIFY(demo);
        QTest::mouseClick(demo->copyButton(), Qt::LeftButton);
        f.clock.advance(400ms);
        QTRY_VERIFY(demo->protectedRow());
        const QString name = demo->protectedRow()->accessibleName();

        QString output;
        // Heard by its name alone: neither the visible start of the key nor the countdown
        // is an element of its own.
        const bool ran = AtSpiSteps::run({"children|" + name + "|*|"}, &output);
        QVERIFY2(ran, qPrintable(output));
    }
};

int main(int argc, char **argv)
{
    // Qt joins the accessibility bus whether or not a screen reader has asked for it.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    tst_OnboardingAtSpi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OnboardingAtSpi.moc"
