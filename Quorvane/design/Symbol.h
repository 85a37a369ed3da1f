#pragma once

#include <QObject>

namespace Design {
Q_NAMESPACE

// Every symbol the windows draw. An enum rather than a name, so a symbol that does
// not exist is a compile error instead of a blank space.
enum class Symbol {
    // The panel, its rail, list and preview.
    photo,
    textJustifyLeft,
    arrowLeftAndRight,
    lock,
    magnifyingGlass,
    docOnClipboard,
    tray,
    exclamationmarkTriangle,
    checkmarkShield,
    squareStack3dUp,
    textFormat,
    chevronLeftForwardslashChevronRight,
    link,
    doc,
    exclamationmarkShield,
    keyFill,
    pinFill,
    clock,
    number,
    lockShieldFill,
    pauseCircle,
    // The action palette.
    chevronRight,
    arrowRight,
    curlyBraces,
    lockOpen,
    numberSquare,
    textFormatAbc,
    listBullet,
    wandAndStars,
    // The settings window.
    gearshape,
    clockArrowCirclepath,
    keyboard,
    infoCircle,
    checkmark,
    plus,
    xmark,
    appDashed,
    cursorArrow,
    // The walkthrough.
    checkmarkCircleFill,
    xmarkOctagonFill,
    exclamationmarkTriangleFill,
    checkmarkShieldFill,
    lockFill,
    shieldLefthalfFilled,
    minusCircle,
    circleDashed,
    chevronLeft,
    docOnDoc,
    icloudSlash,
    eyeSlash,
};
Q_ENUM_NS(Symbol)

} // namespace Design

using Design::Symbol;
