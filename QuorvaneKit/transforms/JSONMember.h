#pragma once

#include "transforms/JSONNode.h"

// One member of a JSON object: the raw key token, quotation marks included, and its value.
class JSONMember
{
public:
    JSONMember() = default;
    JSONMember(const QString &rawKey, JSONNode value)
        : m_key(JSONNode::makeString(rawKey)), m_value(std::move(value))
    {
    }

    QString key() const { return m_key.rawText(); }
    QStringView rawKey() const { return m_key.rawView(); }
    const JSONNode &value() const { return m_value; }

    friend bool operator==(const JSONMember &, const JSONMember &) = default;

private:
    friend class JSONReader;
    struct FromReader {};
    JSONMember(FromReader, JSONNode key, JSONNode value) : m_key(std::move(key)), m_value(std::move(value)) {}

    JSONNode m_key; // a string node
    JSONNode m_value;
};
