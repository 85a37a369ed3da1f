#include "capture/FailureDescription.h"

#include "storage/ImageCipherError.h"
#include "storage/ImageStoreError.h"
#include "storage/database/DatabaseError.h"

#include <new>
#include <system_error>

QString describeFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError &e) {
        return e.description();
    } catch (const ImageStoreError &e) {
        return e.description();
    } catch (const ImageCipherError &e) {
        return e.description();
    } catch (const std::system_error &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (const std::bad_alloc &) {
        return QStringLiteral("out of memory");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
