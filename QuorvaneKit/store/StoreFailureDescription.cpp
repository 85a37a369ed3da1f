/*
 * Rethrows the stored exception to find out its type, then returns the description of a database,
 * image store or image cipher error, or nullopt.
 */
#include "store/StoreFailureDescription.h"

#include "storage/ImageCipherError.h"
#include "storage/ImageStoreError.h"
#include "records/DatabaseError.h"

std::optional<QString> describeStoreFailure(const std::exception_ptr &error)
{
    try {
        // `error` must hold an exception: rethrowing a null pointer is undefined.
        std::rethrow_exception(error);
    } catch (const DatabaseError &e) {
        return e.description();
    } catch (const ImageStoreError &e) {
        return e.description();
    } catch (const ImageCipherError &e) {
        return e.description();
    } catch (...) {
        return std::nullopt;
    }
}
