#pragma once

// Suites that need the X display or the keyring skip when run by hand without them,
// but fail under scripts/with-services.sh, which provides both: a green run there
// means they ran.

#include <QGuiApplication>
#include <QTest>

inline bool underTestServices()
{
    return qEnvironmentVariableIsSet("QUORVANE_SERVICES_INNER");
}

#define QUORVANE_REQUIRE_SERVICE(available, what)                                                      \
    do {                                                                                               \
        if (!(available)) {                                                                            \
            if (underTestServices())                                                                   \
                QFAIL("missing under scripts/with-services.sh: " what);                                \
            QSKIP("needs " what " (run under scripts/with-services.sh)");                              \
        }                                                                                              \
    } while (false)

#define QUORVANE_REQUIRE_DISPLAY()                                                                     \
    QUORVANE_REQUIRE_SERVICE(QGuiApplication::platformName() == u"xcb", "an X11 display")

#define QUORVANE_REQUIRE_SECRET_SERVICE()                                                              \
    QUORVANE_REQUIRE_SERVICE(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),               \
                             "a D-Bus session with a Secret Service")
