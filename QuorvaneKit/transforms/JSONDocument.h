#pragma once

#include "transforms/JSONNode.h"

#include <QString>

#include <atomic>
#include <vector>

// The storage behind parsed or hand-built JSON nodes: the text the tokens are slices
// of, and the children of every container in chunks that never move, so a large
// document costs a handful of allocations instead of one per container. Nodes outside
// the document count references to it; nodes inside it do not, or it would never die.
class JSONDocument
{
public:
    explicit JSONDocument(QString text = QString()) : m_text(std::move(text)) {}

    JSONDocument(const JSONDocument &) = delete;
    JSONDocument &operator=(const JSONDocument &) = delete;

    const QString &text() const { return m_text; }

    void retain() const { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release() const
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // Moves items [base, end) of a scratch stack into one run of storage and drops
    // them from the stack; returns the run's first item.
    template <typename T>
    const T *store(std::vector<T> &stack, size_t base)
    {
        std::vector<std::vector<T>> &chunks = chunksFor<T>();
        const size_t count = stack.size() - base;
        if (chunks.empty() || chunks.back().capacity() - chunks.back().size() < count) {
            chunks.emplace_back();
            chunks.back().reserve(std::max<size_t>(count, chunkSize));
        }
        std::vector<T> &chunk = chunks.back();
        const size_t first = chunk.size();
        for (size_t i = base; i < stack.size(); ++i)
            chunk.push_back(std::move(stack[i]));
        stack.resize(base);
        return chunk.data() + first;
    }

private:
    ~JSONDocument() = default;

    static constexpr size_t chunkSize = 2048;

    template <typename T>
    std::vector<std::vector<T>> &chunksFor()
    {
        if constexpr (std::is_same_v<T, JSONNode>)
            return m_nodes;
        else
            return m_members;
    }

    QString m_text;
    mutable std::atomic<qsizetype> m_references{0};
    std::vector<std::vector<JSONNode>> m_nodes;
    std::vector<std::vector<JSONMember>> m_members;
};
