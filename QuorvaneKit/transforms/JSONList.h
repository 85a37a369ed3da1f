#pragma once

#include <QtGlobal>

#include <algorithm>

// A read-only view of the members or elements of a parsed JSON container. The items
// live in the parsed document, which the container node keeps alive.
template <typename T>
class JSONList
{
public:
    JSONList() = default;
    JSONList(const T *items, qsizetype count) : m_items(items), m_count(count) {}

    qsizetype size() const { return m_count; }
    qsizetype count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    bool empty() const { return m_count == 0; }

    const T &at(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < m_count);
        return m_items[i];
    }
    const T &operator[](qsizetype i) const { return at(i); }
    const T &first() const { return at(0); }
    const T &last() const { return at(m_count - 1); }

    const T *begin() const { return m_items; }
    const T *end() const { return m_items + m_count; }

    friend bool operator==(const JSONList &a, const JSONList &b)
    {
        return a.m_count == b.m_count && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    const T *m_items = nullptr;
    qsizetype m_count = 0;
};
