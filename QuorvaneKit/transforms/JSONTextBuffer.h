#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <optional>

// Appends JSON text to one string through a raw pointer, growing it by doubling, and
// writes the line breaks and indents of the indented form.
class JSONTextBuffer
{
public:
    JSONTextBuffer(QString &out, const std::optional<QString> &indent, qsizetype sizeHint) : m_out(out)
    {
        if (indent) {
            m_indented = true;
            m_indent = *indent;
            m_prefix = QStringLiteral("\n");
        }
        m_used = out.size();
        m_capacity = m_used + std::max<qsizetype>(sizeHint, 64);
        m_out.resize(m_capacity);
        m_data = reinterpret_cast<char16_t *>(m_out.data());
    }

    ~JSONTextBuffer() { m_out.resize(m_used); }

    JSONTextBuffer(const JSONTextBuffer &) = delete;
    JSONTextBuffer &operator=(const JSONTextBuffer &) = delete;

    bool indented() const { return m_indented; }

    void put(char16_t c)
    {
        reserve(1);
        m_data[m_used++] = c;
    }

    void put(QStringView text)
    {
        const qsizetype n = text.size();
        reserve(n);
        copyUnits(m_data + m_used, reinterpret_cast<const char16_t *>(text.utf16()), n);
        m_used += n;
    }

    // The colon after a key: ": " when indented.
    void putColon()
    {
        if (m_indented)
            put(u": ");
        else
            put(u':');
    }

    // A line feed and the indent repeated depth times; nothing in the compact form.
    void newLine(qsizetype depth)
    {
        if (!m_indented)
            return;
        const qsizetype needed = 1 + depth * m_indent.size();
        while (m_prefix.size() < needed)
            m_prefix.append(m_indent);
        put(QStringView(m_prefix).first(needed));
    }

private:
    // Most tokens are short: copying them with a few fixed-size moves beats a library
    // call per token.
    static void copyUnits(char16_t *dst, const char16_t *src, qsizetype n)
    {
        if (n >= 8 && n <= 16) {
            memcpy(dst, src, 16);
            memcpy(dst + n - 8, src + n - 8, 16);
        } else if (n >= 4 && n < 8) {
            memcpy(dst, src, 8);
            memcpy(dst + n - 4, src + n - 4, 8);
        } else if (n >= 2 && n < 4) {
            memcpy(dst, src, 4);
            memcpy(dst + n - 2, src + n - 2, 4);
        } else if (n == 1) {
            *dst = *src;
        } else if (n > 16) {
            memcpy(dst, src, size_t(n) * sizeof(char16_t));
        }
    }

    void reserve(qsizetype extra)
    {
        if (m_used + extra <= m_capacity)
            return;
        m_capacity = std::max(m_capacity * 2, m_used + extra);
        m_out.resize(m_capacity);
        m_data = reinterpret_cast<char16_t *>(m_out.data());
    }

    QString &m_out;
    bool m_indented = false;
    QString m_indent;
    QString m_prefix;
    char16_t *m_data = nullptr;
    qsizetype m_used = 0;
    qsizetype m_capacity = 0;
};
