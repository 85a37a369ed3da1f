#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// One row of the transform table. Content kinds are held as the classifier's raw kind
// values ("json", "jwt", "plainText", ...): the classifier library links this one, so
// this one cannot name its enum.
class ClipTransform
{
public:
    using Operation = std::function<QString(const QString &)>;

    ClipTransform(QString id, QString title, QStringList kinds, bool isGeneric, QStringList keywords,
                  Operation apply)
        : m_id(std::move(id)), m_title(std::move(title)), m_kinds(std::move(kinds)), m_isGeneric(isGeneric),
          m_keywords(std::move(keywords)), m_apply(std::move(apply))
    {
    }

    const QString &id() const { return m_id; }
    const QString &title() const { return m_title; }
    const QStringList &kinds() const { return m_kinds; }
    bool isGeneric() const { return m_isGeneric; }
    const QStringList &keywords() const { return m_keywords; }

    // Runs the operation; throws TransformError. Pure, callable from any thread.
    QString apply(const QString &text) const { return m_apply(text); }

    bool hasKind(const QString &kind) const { return m_kinds.contains(kind); }
    // Made for the kind, or suits any text.
    bool applies(const QString &kind) const { return hasKind(kind) || m_isGeneric; }

    // Operations are not comparable; a row is known by its data.
    friend bool operator==(const ClipTransform &a, const ClipTransform &b)
    {
        return a.m_id == b.m_id && a.m_title == b.m_title && a.m_kinds == b.m_kinds
            && a.m_isGeneric == b.m_isGeneric && a.m_keywords == b.m_keywords;
    }

private:
    QString m_id;
    QString m_title;
    QStringList m_kinds;
    bool m_isGeneric;
    QStringList m_keywords;
    Operation m_apply;
};
