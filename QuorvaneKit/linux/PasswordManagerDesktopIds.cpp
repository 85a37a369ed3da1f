#include "linux/PasswordManagerDesktopIds.h"

QSet<QString> PasswordManagerDesktopIds::defaults()
{
    return {
        QStringLiteral("org.keepassxc.KeePassXC"),        // keepassxc
        QStringLiteral("keepass2"),                       // keepass2
        QStringLiteral("org.gnome.World.Secrets"),        // secrets
        QStringLiteral("org.gnome.seahorse.Application"), // seahorse
        QStringLiteral("org.kde.kwalletmanager5"),        // kwalletmanager
        QStringLiteral("1password"),                      // 1Password's own package
        QStringLiteral("bitwarden"),                      // Bitwarden's own package
        QStringLiteral("com.bitwarden.desktop"),          // Bitwarden on Flathub
    };
}
