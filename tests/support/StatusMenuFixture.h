#pragma once

// The status menu over a capture service and a paste coordinator on the fake paste
// platform, counting what its menus ask the rest of the program to show.

#include "statusmenu/StatusMenuController.h"

#include "paste/PasteCoordinator.h"
#include "paste/PasteService.h"
#include "store/ClipStore.h"

#include "../capture/CaptureServiceFixture.h"
#include "FakeLoginItem.h"
#include "FakeNotices.h"
#include "FakePastePlatform.h"

struct StatusMenuFixture
{
    CaptureServiceFixture capture;
    ClipStore store{*capture.database};
    FakePastePlatform fakes;
    FakeLoginItem login;
    FakeNotices notices;
    int panelShown = 0;
    int settingsShown = 0;
    PasteService service{fakes.platform(), PasteService::defaultKeyDelay, PasteService::ImageLoader()};
    PasteCoordinator coordinator{service, store, fakes.windows, notices, capture.clock};
    StatusMenuController controller{StatusMenuController::Dependencies{
        store, *capture.service, coordinator, login, notices, capture.clock,
        [this] { ++panelShown; }, [this] { ++settingsShown; }, [] {}, [] { return false; }, {},
        [] { return QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_V); }}};
};
