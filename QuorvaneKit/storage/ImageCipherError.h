#pragma once

#include <QString>

// Opening or sealing an image file failed in the cipher.
struct ImageCipherError
{
    enum class Case {
        incorrectParameterSize, // the file is shorter than a nonce and a tag
        authenticationFailure,  // wrong key or a changed byte
        failure,                // the cipher library itself failed
    };

    Case kind;

    QString description() const;

    bool operator==(const ImageCipherError &) const = default;
};
