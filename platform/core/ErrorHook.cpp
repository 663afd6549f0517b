/*
 * Keeps one process-wide error handler and passes reported exceptions to it; with no handler, or
 * one that throws, the error goes to the "quadrix" warning category instead.
 */
#include <Quadrix/core/ErrorHook.h>

#include <QtGlobal>

Q_LOGGING_CATEGORY(lcQuadrix, "quadrix")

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
        qCWarning(lcQuadrix, "the error handler failed: %s", inner.what());
    } catch (...) {
        qCWarning(lcQuadrix, "the error handler failed");
    }
    // Reached when there is no handler or the handler failed; the failure, if any, is logged first
    // and this error after it.
    qCWarning(lcQuadrix, "%s", e.what());
}
