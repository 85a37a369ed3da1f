/*
 * Puts wrappers in front of two of SQLite's FTS5 tokenizers, so that a long write can be stopped
 * between tokens. install() obtains the FTS5 API, copies each built-in tokenizer's functions into
 * a Module and registers create, destroy and tokenize under the same name. FTS5 then hands that
 * Module to create, and tokenize slips a Relay between the built-in tokenizer and FTS5's own token
 * callback.
 */
#include "storage/database/InterruptibleTokenizers.h"

#include "records/DatabaseError.h"
#include "storage/database/Connection.h"
#include "storage/database/DatabasePool.h"

#include <QString>

#include <new>

#include <sqlite3.h>

namespace {

// How many tokens pass between two looks at the interrupt.
constexpr unsigned tokensPerLook = 4096;

struct Module
{
    fts5_tokenizer builtIn;
    void *builtInContext;
};

// What FTS5 holds as its opaque Fts5Tokenizer pointer; create, destroy and tokenize cast between
// the two.
struct Instance
{
    Module *module;
    Fts5Tokenizer *builtIn;
};

// Lives on the stack of one tokenize call, so the count starts again with each text.
struct Relay
{
    void *context;
    int (*token)(void *, int, const char *, int, int, int);
    unsigned count = 0;
};

int relayToken(void *context, int flags, const char *token, int size, int start, int end)
{
    auto *relay = static_cast<Relay *>(context);
    // Tokens 4096, 8192 and so on look at the interrupt; a text with fewer tokens passes without a
    // look. A result other than SQLITE_OK makes the built-in tokenizer give up the text and return
    // that code.
    if (++relay->count % tokensPerLook == 0 && DatabasePool::writeInterruptRequested())
        return SQLITE_INTERRUPT;
    return relay->token(relay->context, flags, token, size, start, end);
}

int create(void *context, const char **arguments, int count, Fts5Tokenizer **made)
{
    auto *module = static_cast<Module *>(context);
    Fts5Tokenizer *builtIn = nullptr;
    const int result = module->builtIn.xCreate(module->builtInContext, arguments, count, &builtIn);
    if (result != SQLITE_OK)
        return result;
    auto *instance = new (std::nothrow) Instance{module, builtIn};
    if (!instance) {
        // FTS5 gets no instance to destroy later, so the built-in tokenizer has to go here.
        module->builtIn.xDelete(builtIn);
        return SQLITE_NOMEM;
    }
    *made = reinterpret_cast<Fts5Tokenizer *>(instance);
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer *tokenizer)
{
    auto *instance = reinterpret_cast<Instance *>(tokenizer);
    instance->module->builtIn.xDelete(instance->builtIn);
    delete instance;
}

int tokenize(Fts5Tokenizer *tokenizer, void *context, int flags, const char *text, int size,
             int (*token)(void *, int, const char *, int, int, int))
{
    auto *instance = reinterpret_cast<Instance *>(tokenizer);
    Relay relay{context, token};
    return instance->module->builtIn.xTokenize(instance->builtIn, &relay, flags, text, size, &relayToken);
}

// Returns null when the statement cannot be prepared, as when SQLite has no fts5() function.
fts5_api *fullTextApi(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        // Stepping the statement makes fts5() write the API's address through this pointer into
        // `api`.
        sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}

} // namespace

void InterruptibleTokenizers::install(Connection &connection)
{
    fts5_api *api = fullTextApi(connection.handle());
    if (!api)
        throw DatabaseError{SQLITE_ERROR, QStringLiteral("the full-text engine is missing"), {}};
    for (const char *name : {"unicode61", "trigram"}) {
        auto *module = new Module{};
        // Looked up before the wrapper takes over the name; afterwards the name would lead to the
        // wrapper itself.
        int result = api->xFindTokenizer(api, name, &module->builtInContext, &module->builtIn);
        if (result == SQLITE_OK) {
            fts5_tokenizer wrapper{&create, &destroy, &tokenize};
            // Once registered, the Module belongs to FTS5, which deletes it through the last
            // argument.
            result = api->xCreateTokenizer(api, name, module, &wrapper,
                                           [](void *context) { delete static_cast<Module *>(context); });
        } else {
            delete module;
        }
        if (result != SQLITE_OK)
            throw DatabaseError{result, QStringLiteral("the tokenizer \"%1\" could not be wrapped").arg(QLatin1String(name)),
                                {}};
    }
}
