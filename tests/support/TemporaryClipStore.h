#pragma once

#include "storage/ClipDatabase.h"
#include "storage/InMemoryKeyProvider.h"

#include <QTemporaryDir>

#include <memory>

// A real encrypted store with the full schema in a temporary folder, gone with the object.
class TemporaryClipStore
{
public:
    TemporaryClipStore()
    {
        if (!m_dir.isValid())
            qFatal("cannot create a temporary folder");
        m_database = std::make_unique<ClipDatabase>(m_dir.filePath(QStringLiteral("clips.sqlite")),
                                                    InMemoryKeyProvider::random());
    }

    ClipDatabase &database() { return *m_database; }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ClipDatabase> m_database;
};
