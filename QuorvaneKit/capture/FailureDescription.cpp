/*
 * Turns a caught exception into text for the log, asking the store's describer first and then
 * falling back on the standard exception types.
 */
#include "capture/FailureDescription.h"

#include "store/StoreFailureDescription.h"

#include <new>
#include <system_error>

QString describeFailure(const std::exception_ptr &error)
{
    if (const std::optional<QString> store = describeStoreFailure(error))
        return *store;
    // Rethrowing is how the type behind an exception_ptr is reached; the pointer must not be null
    // here.
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (const std::bad_alloc &) {
        // Caught before std::exception, its base, so that it gets this fixed text.
        return QStringLiteral("out of memory");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
