#pragma once

#include "ClipStoreFixture.h"

#include "storage/ClipDatabase.h"

#include <memory>

// A real encrypted store with the full schema in a temporary folder, open for the
// object's lifetime and gone with it.
class TemporaryClipStore
{
public:
    ClipDatabase &database() { return *m_database; }

private:
    ClipStoreFixture m_files;
    std::unique_ptr<ClipDatabase> m_database = m_files.open();
};
