#pragma once

#include <cstdlib>
#include <memory>

// An xcb reply, event or error: xcb allocates them with malloc and the caller frees them.
struct X11ReplyDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using X11Reply = std::unique_ptr<T, X11ReplyDeleter>;
