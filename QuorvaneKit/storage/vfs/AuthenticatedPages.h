#pragma once

#include <cstdint>
#include <memory>

// Database pages one connection has authenticated, as they are stored. SQLite's
// own cache forgets pages that it will read again (random reads over a table
// larger than the cache do it all the time); a page read again that is byte for
// byte one of these is known authentic and needs only decrypting, which costs a
// small part of authenticating it. Only ciphertext is kept, never plaintext. Any
// write to a page, by anyone, changes its stored bytes (a fresh IV each time), so
// an entry can never stand for a page that changed.
//
// B-tree pages only: overflow pages of large values are read once and would push
// out the pages that lookups keep coming back to.
class AuthenticatedPages
{
public:
    // Pages kept at most (4 KiB each), one place per page number modulo this.
    static constexpr int capacity = 4096;

    AuthenticatedPages();
    ~AuthenticatedPages();
    AuthenticatedPages(const AuthenticatedPages &) = delete;
    AuthenticatedPages &operator=(const AuthenticatedPages &) = delete;

    // Whether `stored` is the image of page `pageNumber` remembered under the
    // codec generation `generation`.
    bool contains(std::uint32_t pageNumber, const unsigned char *stored, std::uint64_t generation) const;

    // Remembers the authenticated image `stored` of page `pageNumber`, given its
    // plaintext `plain`; a page that is not a b-tree page is left out.
    void remember(std::uint32_t pageNumber, const unsigned char *stored, const unsigned char *plain,
                  std::uint64_t generation);

private:
    bool reserve();

    // Images in one mapping that the system fills as it is touched, in large
    // pages where it can: a fault per 4 KiB page would cost what it saves.
    unsigned char *m_images = nullptr;
    std::unique_ptr<std::uint32_t[]> m_pageNumbers;
    std::uint64_t m_generation = 0;
};
