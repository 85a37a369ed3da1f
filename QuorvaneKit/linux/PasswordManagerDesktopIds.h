#pragma once

#include <QSet>
#include <QString>

// The excluded applications a new profile starts with on Linux: the password managers
// by their desktop-entry ids, each as its program's desktop file is named (Debian's
// packages, and the vendors' own packages or Flathub where Debian has none).
struct PasswordManagerDesktopIds
{
    static QSet<QString> defaults();
};
