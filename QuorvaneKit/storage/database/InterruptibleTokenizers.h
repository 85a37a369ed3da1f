#pragma once

class Connection;

// Full-text indexing of a long text runs inside one step of SQLite's, which neither a
// progress handler nor an interrupt reaches. These stand in, on one connection, for
// the tokenizers "unicode61" and "trigram" (those a table names): they split text
// exactly as the built-in ones do, but a write that DatabasePool::InterruptScope asks
// to stop ends within a few thousand tokens with SQLITE_INTERRUPT. Tables that name no
// tokenizer keep the built-in default.
class InterruptibleTokenizers
{
public:
    // Throws DatabaseError when the connection has no full-text engine.
    static void install(Connection &connection);
};
