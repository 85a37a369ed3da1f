/*
 * Supplies the built-in set of excluded application identifiers, built anew on each call.
 */
#include "guard/GuardSettings.h"

QSet<QString> GuardSettings::defaultExcludedBundleIDs()
{
    // QString compares case-sensitively, so two identifiers that differ only in capitals are
    // separate members, and both spellings are needed.
    return {
        QStringLiteral("com.1password.1password"),
        QStringLiteral("com.agilebits.onepassword7"),
        QStringLiteral("com.bitwarden.desktop"),
        QStringLiteral("com.apple.keychainaccess"),
        QStringLiteral("com.apple.Passwords"),
        QStringLiteral("org.keepassxc.keepassxc"),
        QStringLiteral("com.dashlane.dashlane"),
        QStringLiteral("in.sinew.Enpass-Desktop"),
        // The same password managers' desktop-entry ids on Linux.
        QStringLiteral("org.keepassxc.KeePassXC"),
        QStringLiteral("1password"),
        QStringLiteral("org.gnome.World.Secrets"),
        QStringLiteral("org.gnome.seahorse.Application"),
        QStringLiteral("org.kde.kwalletmanager5"),
    };
}
