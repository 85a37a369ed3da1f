#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

// SHA-256 of the given parts, fed one after another (no separator is added).
QByteArray sha256Digest(const QList<QByteArrayView> &parts);

// Each digest byte as two lower-case hexadecimal digits, in byte order; join them
// without a separator to get the usual hex form.
QStringList digestHexStrings(const QByteArray &digest);
