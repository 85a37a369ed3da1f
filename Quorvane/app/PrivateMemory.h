#pragma once

// The process holds every clip and the database key in plain text: a core file or a
// debugger of the same user would read them. Makes the process not dumpable (no core
// file, also through a core handler, and no other process of the user may read its
// memory) and sets a core size limit of zero, as password managers do. Call first,
// before the key is read. A refusal by the system is said on standard error.
void keepMemoryPrivate();
