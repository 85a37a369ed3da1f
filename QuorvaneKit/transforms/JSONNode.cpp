/*
 * Builds, copies, compares and prints JSON trees whose text and children live in a shared
 * JSONDocument. While parsing, the scanner calls JSONReader for each token and container end; the
 * reader makes nodes that point into the document without counting a reference, and only the root
 * takes one. Copying a node out of the tree takes another, so the document lives as long as some
 * node outside it does. Printing walks the tree recursively into a JSONTextBuffer and copies
 * number and string tokens unchanged.
 */
#include "transforms/JSONNode.h"

#include "transforms/JSONDocument.h"
#include "text/JSONEscape.h"
#include "text/JSONScanner.h"
#include "transforms/JSONTextBuffer.h"
#include "text/TransformError.h"

#include <vector>

// Builds the tree: children are gathered on scratch stacks and moved once into the
// document's storage when their container ends.
class JSONReader
{
public:
    using Value = JSONNode;

    explicit JSONReader(JSONDocument *doc) : m_doc(doc) {}

    JSONNode string(qsizetype begin, qsizetype length) const { return leaf(JSONNode::Kind::string, begin, length); }
    JSONNode number(qsizetype begin, qsizetype length) const { return leaf(JSONNode::Kind::number, begin, length); }
    // Word 0 is true, word 2 is null and any other is false; none of them needs the document.
    JSONNode literal(int word) const { return word == 2 ? JSONNode() : JSONNode::makeBool(word == 0); }

    void objectBegin(int) {}
    void memberKey(qsizetype, qsizetype begin, qsizetype length, int)
    {
        // Keys wait on a stack because a value may itself be an object. In {"a":{"b":1}} both keys
        // are waiting when 1 arrives; it takes "b", and the finished inner object then takes "a".
        m_keys.push_back(leaf(JSONNode::Kind::string, begin, length));
    }
    void memberValue(JSONNode value)
    {
        // This constructor keeps the key as a slice of the document; the public one would allocate
        // a separate document for each key.
        m_members.push_back(JSONMember(JSONMember::FromReader{}, std::move(m_keys.back()), std::move(value)));
        m_keys.pop_back();
    }
    // Nested containers have already taken their own children off the stack, so the top count
    // entries are exactly this object's members.
    JSONNode objectEnd(qsizetype count, int) { return container(JSONNode::Kind::object, m_members, count); }

    void arrayBegin(int) {}
    void elementBegin(qsizetype, int) {}
    void elementValue(JSONNode value) { m_elements.push_back(std::move(value)); }
    JSONNode arrayEnd(qsizetype count, int) { return container(JSONNode::Kind::array, m_elements, count); }

    // The root, which holds a reference to the document.
    static JSONNode root(JSONNode node, const JSONDocument *doc)
    {
        // A null or boolean root has no document and needs no reference.
        if (node.m_doc) {
            doc->retain();
            node.m_owns = true;
        }
        return node;
    }

    template <typename T>
    static JSONNode handBuilt(JSONNode::Kind kind, const QList<T> &items)
    {
        auto *doc = new JSONDocument();
        // These copies own references to their own documents and keep them when moved into the new
        // one, so the new document keeps its children's documents alive.
        std::vector<T> stack(items.begin(), items.end());
        JSONReader reader(doc);
        return root(reader.container(kind, stack, items.size()), doc);
    }

private:
    JSONNode leaf(JSONNode::Kind kind, qsizetype begin, qsizetype length) const
    {
        JSONNode node;
        node.m_kind = kind;
        node.m_doc = m_doc;
        node.m_begin = begin;
        node.m_length = length;
        return node;
    }

    template <typename T>
    JSONNode container(JSONNode::Kind kind, std::vector<T> &stack, qsizetype count)
    {
        JSONNode node;
        node.m_kind = kind;
        node.m_doc = m_doc;
        node.m_length = count;
        node.m_items = nullptr;
        // The children are the last count items: with 5 on the stack and a count of 2, items 3 and
        // 4 are stored and 3 remain.
        if (count > 0)
            node.m_items = m_doc->store(stack, stack.size() - size_t(count));
        return node;
    }

    JSONDocument *m_doc;
    std::vector<JSONNode> m_keys;
    std::vector<JSONMember> m_members;
    std::vector<JSONNode> m_elements;
};

// The header states the limit without including the scanner; this keeps the two in step.
static_assert(JSONNode::maxDepth == JSONScanner<JSONReader>::maxDepth);

namespace {

// Writes a tree.
void writeNode(const JSONNode &node, qsizetype depth, JSONTextBuffer &out)
{
    switch (node.kind()) {
    case JSONNode::Kind::object: {
        const JSONList<JSONMember> members = node.members();
        out.put(u'{');
        for (qsizetype i = 0; i < members.size(); ++i) {
            if (i > 0)
                out.put(u',');
            out.newLine(depth + 1);
            out.put(members[i].rawKey());
            out.putColon();
            writeNode(members[i].value(), depth + 1, out);
        }
        // The closing bracket goes back to the node's own depth. An empty container skips the
        // break and prints as {} even when indented.
        if (!members.isEmpty())
            out.newLine(depth);
        out.put(u'}');
        return;
    }
    case JSONNode::Kind::array: {
        const JSONList<JSONNode> elements = node.elements();
        out.put(u'[');
        for (qsizetype i = 0; i < elements.size(); ++i) {
            if (i > 0)
                out.put(u',');
            out.newLine(depth + 1);
            writeNode(elements[i], depth + 1, out);
        }
        if (!elements.isEmpty())
            out.newLine(depth);
        out.put(u']');
        return;
    }
    case JSONNode::Kind::string:
    case JSONNode::Kind::number:
        out.put(node.rawView());
        return;
    case JSONNode::Kind::boolean:
        out.put(node.boolValue() ? QStringView(u"true") : QStringView(u"false"));
        return;
    case JSONNode::Kind::null:
        out.put(u"null");
        return;
    }
}

} // namespace

JSONNode JSONNode::parse(const QString &text)
{
    auto *doc = new JSONDocument(text);
    doc->retain(); // held while reading, so a failure frees it
    struct Release
    {
        JSONDocument *doc;
        ~Release() { doc->release(); }
    } release{doc};
    JSONReader reader(doc);
    JSONScanner<JSONReader> scanner(doc->text(), reader);
    // The root takes its reference before the guard drops the one held for reading, so the count
    // goes 1, 2, 1. With a null or boolean root it goes 1, 0 and the document is freed here.
    return JSONReader::root(scanner.readDocument(), doc);
}

JSONNode::JSONNode(const JSONNode &other)
    : m_doc(other.m_doc), m_length(other.m_length), m_kind(other.m_kind), m_bool(other.m_bool), m_owns(other.m_doc)
{
    // m_items shares its storage with m_begin, so this carries over whichever the kind uses.
    m_items = other.m_items;
    // A copy lives outside the document, so it holds a reference.
    if (m_doc)
        m_doc->retain();
}

// Ownership moves along unchanged, so a node without a reference stays that way inside the
// document. It must stay noexcept: a growing vector would otherwise copy its nodes, and each copy
// would hold a reference that keeps the document from ever being freed.
JSONNode::JSONNode(JSONNode &&other) noexcept
    : m_doc(other.m_doc), m_length(other.m_length), m_kind(other.m_kind), m_bool(other.m_bool), m_owns(other.m_owns)
{
    m_items = other.m_items;
    // The source is left a plain null node.
    other.m_doc = nullptr;
    other.m_items = nullptr;
    other.m_length = 0;
    other.m_kind = Kind::null;
    other.m_owns = false;
}

JSONNode &JSONNode::operator=(JSONNode other) noexcept
{
    // The parameter is already a separate node, so assigning a node to itself or to one of its own
    // children works; the old value is released when the parameter dies.
    std::swap(m_doc, other.m_doc);
    std::swap(m_items, other.m_items);
    std::swap(m_length, other.m_length);
    std::swap(m_kind, other.m_kind);
    std::swap(m_bool, other.m_bool);
    std::swap(m_owns, other.m_owns);
    return *this;
}

JSONNode::~JSONNode()
{
    if (m_owns)
        m_doc->release();
}

JSONNode JSONNode::makeObject(const QList<JSONMember> &members)
{
    return JSONReader::handBuilt(Kind::object, members);
}

JSONNode JSONNode::makeArray(const QList<JSONNode> &elements)
{
    return JSONReader::handBuilt(Kind::array, elements);
}

JSONNode JSONNode::makeString(const QString &rawToken)
{
    // The token becomes the whole text of a small document of its own. It is stored as given,
    // without a check that it is quoted or escaped.
    auto *doc = new JSONDocument(rawToken);
    JSONNode node;
    node.m_kind = Kind::string;
    node.m_doc = doc;
    node.m_begin = 0;
    node.m_length = rawToken.size();
    return JSONReader::root(std::move(node), doc);
}

JSONNode JSONNode::makeNumber(const QString &rawText)
{
    JSONNode node = makeString(rawText);
    // Numbers and strings are stored alike, so changing the kind is enough.
    node.m_kind = Kind::number;
    return node;
}

JSONNode JSONNode::makeBool(bool value)
{
    JSONNode node;
    node.m_kind = Kind::boolean;
    node.m_bool = value;
    return node;
}

JSONNode JSONNode::makeStringValue(const QString &text)
{
    return makeString(QLatin1Char('"') + jsonEscape(text) + QLatin1Char('"'));
}

JSONList<JSONMember> JSONNode::members() const
{
    // The list holds no reference: it may be used only while a node that owns the document is
    // alive. The same goes for elements() and rawView().
    if (m_kind != Kind::object)
        return {};
    return {static_cast<const JSONMember *>(m_items), m_length};
}

JSONList<JSONNode> JSONNode::elements() const
{
    if (m_kind != Kind::array)
        return {};
    return {static_cast<const JSONNode *>(m_items), m_length};
}

QStringView JSONNode::rawView() const
{
    if ((m_kind != Kind::string && m_kind != Kind::number) || !m_doc)
        return {};
    return QStringView(m_doc->text()).sliced(m_begin, m_length);
}

void JSONNode::write(qsizetype depth, QString &output, const std::optional<QString> &indent) const
{
    JSONTextBuffer out(output, indent, 0);
    writeNode(*this, depth, out);
}

QString JSONNode::formatted(qsizetype sizeHint) const
{
    QString text;
    {
        // The inner scope ends the buffer before text is returned, because only its destructor
        // cuts the string back from its spare capacity to the length written.
        JSONTextBuffer out(text, QStringLiteral("  "), sizeHint);
        writeNode(*this, 0, out);
    }
    return text;
}

QString JSONNode::minified(qsizetype sizeHint) const
{
    QString text;
    {
        JSONTextBuffer out(text, std::nullopt, sizeHint);
        writeNode(*this, 0, out);
    }
    return text;
}

bool operator==(const JSONNode &a, const JSONNode &b)
{
    // Compares as written, not by meaning: 1 and 1.0 differ, and so do objects with the same
    // members in another order.
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case JSONNode::Kind::object:
        return a.members() == b.members();
    case JSONNode::Kind::array:
        return a.elements() == b.elements();
    case JSONNode::Kind::string:
    case JSONNode::Kind::number:
        return a.rawView() == b.rawView();
    case JSONNode::Kind::boolean:
        return a.m_bool == b.m_bool;
    case JSONNode::Kind::null:
        return true;
    }
    return false;
}
