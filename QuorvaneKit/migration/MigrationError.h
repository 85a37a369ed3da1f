#pragma once

#include <QString>
#include <QtGlobal>

// A keyring call of the former-name migration failed with `status` (the keychain's
// numbering: -25300 no such item, -25299 already there, anything else a failure).
struct MigrationError {
    qint32 status = 0;

    static QString domain() { return QStringLiteral("MigrationError"); }

    bool operator==(const MigrationError &) const = default;
};
