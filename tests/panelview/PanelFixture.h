#pragma once

// The panel as the program builds it, over a real encrypted store in a temporary
// folder: the panel model with its paste coordinator on fake platform pieces, the
// panel lock, and the controller with its window and views.

#include "panel/ClipPanel.h"
#include "panel/PanelController.h"
#include "panel/PanelView.h"
#include "panel/PanelViewModel.h"
#include "paste/PasteCoordinator.h"
#include "paste/PasteService.h"
#include "lock/AppLock.h"
#include "storage/ClipRepository.h"
#include "store/ClipStore.h"
#include "records/NewClip.h"

#include "FakeDeviceOwnerAuthentication.h"
#include "FakeNotices.h"
#include "FakePastePlatform.h"
#include "TemporaryClipStore.h"

#include <QTest>

#include <memory>

struct PanelFixture
{
    TemporaryClipStore store;
    ClipStore clipStore{store.database()};
    FakePastePlatform paste;
    PasteService service{paste.platform(), PasteService::defaultKeyDelay, {}};
    FakeNotices notices;
    PasteCoordinator coordinator{service, clipStore, paste.windows, notices, paste.clock};
    FakeDeviceOwnerAuthentication authentication;
    AppLock lock{paste.clock, authentication};
    PanelViewModel model{clipStore, coordinator, paste.clock, authentication};
    std::unique_ptr<PanelController> controller;
    int inserted = 0;

    PanelFixture()
    {
        model.setLock(&lock);
        model.startObserving();
        controller = std::make_unique<PanelController>(model, paste.clock, [] { return PanelPositionChoice::screenCenter; });
    }

    ~PanelFixture()
    {
        controller.reset();
        model.waitForBackgroundWork();
    }

    // Each new clip is a second newer than the one before, so the list order is fixed.
    ClipRecord add(NewClip clip)
    {
        ++inserted;
        return ClipRepository(store.database()).insert(clip, paste.clock.now().addSecs(-1000 + inserted), false);
    }
    ClipRecord addText(const QString &text, const QString &source = QStringLiteral("org.gnome.TextEditor"))
    {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = text;
        clip.sourceBundle = source;
        return add(clip);
    }
    ClipRecord addSecret(const QString &text, const QString &masked, const QString &rule)
    {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = text;
        clip.sensitive = true;
        clip.maskedPreview = masked;
        clip.guardRuleID = rule;
        return add(clip);
    }

    ClipPanel &panel() { return controller->panel(); }
    PanelView &view() { return controller->view(); }

    // Shows the panel and waits until it lists `count` clips and has the focus.
    bool show(int count)
    {
        if (!QTest::qWaitFor([&] { return model.recentItems().size() == count; }, 60000))
            return false;
        controller->showPanel();
        if (!QTest::qWaitForWindowActive(&panel(), 60000))
            return false;
        return QTest::qWaitFor([&] { return model.items().size() == count; }, 60000);
    }

    // A key press as the window system delivers it: to the window, not to a widget.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(panel().windowHandle(), key, modifiers);
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(panel().windowHandle(), c.toLatin1());
    }
};
