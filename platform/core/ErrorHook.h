#pragma once
// Where an exception goes that cannot be raised to a caller: one caught in a
// destructor, say. The layers below the user interface report it here; the
// application object (Quadrix/ui/Application.h) points the hook at its error
// box. Without a hook the error is written to Qt's warning log, in the
// logging category "quadrix" (QT_LOGGING_RULES="quadrix.warning=false" quiets it).

#include <QLoggingCategory>
#include <exception>
#include <functional>

// The logging category of everything Quadrix logs: "quadrix".
Q_DECLARE_LOGGING_CATEGORY(lcQuadrix)

using TErrorHandler = std::function<void(const std::exception& e)>;

// Replaces the handler; an empty one restores the warning log.
void SetErrorHandler(TErrorHandler handler);

// Hands e to the handler. Never raises: a handler that raises is logged.
void ReportError(const std::exception& e) noexcept;
