#include <Quadrix/core/ErrorHook.h>

#include <QtGlobal>

namespace {
TErrorHandler& handler() {
    static TErrorHandler h;
    return h;
}
}  // namespace

void SetErrorHandler(TErrorHandler h) { handler() = std::move(h); }

void ReportError(const std::exception& e) noexcept {
    try {
        if (handler()) {
            handler()(e);
            return;
        }
    } catch (const std::exception& inner) {
        qWarning("Quadrix: the error handler failed: %s", inner.what());
    } catch (...) {
        qWarning("Quadrix: the error handler failed");
    }
    qWarning("Quadrix: %s", e.what());
}
