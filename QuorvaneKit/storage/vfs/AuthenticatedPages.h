#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

class SqlCipherPageCodec;

// Database pages authenticated under one key and salt, as they are stored, shared
// by every connection keyed so (a history's writer and its readers). SQLite's own
// cache forgets pages that it will read again (random reads over a table larger
// than the cache do it all the time); a page read again that is byte for byte one
// of these is known authentic and needs only decrypting, which costs a small part
// of authenticating it. Only ciphertext is kept, never plaintext. Any write to a
// page, by anyone, changes its stored bytes (a fresh IV each time), so an entry can
// never stand for a page that changed; and an image is authentic as page n under a
// key and salt wherever it is stored, so connections keyed alike may share entries.
//
// B-tree pages only: overflow pages of large values are read once and would push
// out the pages that lookups keep coming back to.
//
// The pages help while reads come one after another (a burst of copies, a search
// typed); a cache no connection has used for a few seconds gives its memory back.
class AuthenticatedPages
{
public:
    // Pages kept at most (4 KiB each), one place per page number modulo this.
    static constexpr int capacity = 4096;

    // The pages of every file keyed with the key and salt `codec` has now; null
    // when it has no key, or OpenSSL fails.
    static std::shared_ptr<AuthenticatedPages> forKey(const SqlCipherPageCodec &codec);

    ~AuthenticatedPages();
    AuthenticatedPages(const AuthenticatedPages &) = delete;
    AuthenticatedPages &operator=(const AuthenticatedPages &) = delete;

    // Whether `stored` is the image of page `pageNumber` remembered here. Any thread.
    bool contains(std::uint32_t pageNumber, const unsigned char *stored) const;

    // Remembers the authenticated image `stored` of page `pageNumber`, given its
    // plaintext `plain`; a page that is not a b-tree page is left out. Any thread.
    void remember(std::uint32_t pageNumber, const unsigned char *stored, const unsigned char *plain);

private:
    struct Registry;
    static Registry &registry();
    static void sweep();

    explicit AuthenticatedPages(std::unique_ptr<SqlCipherPageCodec> keyedAs);
    bool reserve();
    void release();
    // Gives the memory back unless the pages were used since the last call.
    void releaseUnlessUsed();

    // Whom these pages are authentic for; never used to decrypt.
    const std::unique_ptr<SqlCipherPageCodec> m_keyedAs;
    // Held for a page's lookup or copy: a few hundred nanoseconds.
    mutable std::mutex m_mutex;
    // Images in one mapping that the system fills as it is touched, in large
    // pages where it can: a fault per 4 KiB page would cost what it saves.
    unsigned char *m_images = nullptr;
    std::unique_ptr<std::uint32_t[]> m_pageNumbers;
    // Used since the sweep before.
    mutable bool m_used = false;
};
