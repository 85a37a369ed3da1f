#pragma once

#include <QString>
#include <QtGlobal>

// Failures of the image store that are its own; file-system failures arrive as
// std::system_error and sealing failures as ImageCipherError.
struct ImageStoreError
{
    enum class Case {
        tooLarge,    // `byteCount` is the size of the rejected image
        invalidPath, // the relative path does not name a file directly inside images/
        corrupted,   // sealing gave no usable result
    };

    Case kind;
    qint64 byteCount = 0;

    static ImageStoreError tooLarge(qint64 byteCount) { return {Case::tooLarge, byteCount}; }
    static ImageStoreError invalidPath() { return {Case::invalidPath, 0}; }
    static ImageStoreError corrupted() { return {Case::corrupted, 0}; }

    QString description() const;

    bool operator==(const ImageStoreError &other) const
    {
        return kind == other.kind && (kind != Case::tooLarge || byteCount == other.byteCount);
    }
};
