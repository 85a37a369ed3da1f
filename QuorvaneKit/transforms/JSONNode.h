#pragma once

#include "text/JSONKind.h"
#include "transforms/JSONList.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class JSONDocument;
class JSONMember;

// A parsed JSON value that keeps the document as written: member order, duplicate
// keys, and the raw text of every number and string (escapes included), so printing
// it again changes only the whitespace between tokens.
//
// Nodes read from one text share one document that holds the text and every
// container's children; a node handed out by value keeps that document alive.
class JSONNode
{
public:
    using Kind = JSONKind;

    // The deepest nesting the reader accepts: a value may sit inside at most this
    // many arrays and objects.
    static constexpr int maxDepth = 256;

    JSONNode() = default; // null
    JSONNode(const JSONNode &other);
    JSONNode(JSONNode &&other) noexcept;
    JSONNode &operator=(JSONNode other) noexcept;
    ~JSONNode();

    // Reads one JSON value surrounded by optional whitespace; throws TransformError
    // invalidJSON with the byte offset (in the UTF-8 form of the text) of the problem.
    static JSONNode parse(const QString &text);

    // Hand-built nodes: keys and strings are raw tokens, already escaped and quoted.
    static JSONNode makeObject(const QList<JSONMember> &members);
    static JSONNode makeArray(const QList<JSONNode> &elements);
    static JSONNode makeString(const QString &rawToken);
    static JSONNode makeNumber(const QString &rawText);
    static JSONNode makeBool(bool value);
    static JSONNode makeNull() { return {}; }
    // A string node holding the given text, escaped and quoted.
    static JSONNode makeStringValue(const QString &text);

    Kind kind() const { return m_kind; }
    // Object members in source order (empty for every other kind).
    JSONList<JSONMember> members() const;
    // Array elements in source order (empty for every other kind).
    JSONList<JSONNode> elements() const;
    // The raw token of a string (quotation marks included) or the raw text of a number.
    QStringView rawView() const;
    QString rawText() const { return rawView().toString(); }
    bool boolValue() const { return m_bool; }

    // Appends the node at the given depth; without an indent the compact form,
    // otherwise one line per member or element, indented once per level.
    void write(qsizetype depth, QString &output, const std::optional<QString> &indent) const;

    // The whole node at depth 0, indented by two spaces or compact; the hint is the
    // expected output length, to spare regrowing a large output.
    QString formatted(qsizetype sizeHint = 0) const;
    QString minified(qsizetype sizeHint = 0) const;

    friend bool operator==(const JSONNode &a, const JSONNode &b);

private:
    friend class JSONReader;
    friend class JSONDocument;

    // The document holding this node's text or children. A node outside it holds a
    // reference (m_owns); one stored inside it does not.
    const JSONDocument *m_doc = nullptr;
    union {
        qsizetype m_begin = 0;  // string and number: where the token starts in the text
        const void *m_items;    // object and array: the first child
    };
    qsizetype m_length = 0;     // the token's length, or the number of children
    Kind m_kind = Kind::null;
    bool m_bool = false;
    bool m_owns = false;
};

#include "transforms/JSONMember.h"
