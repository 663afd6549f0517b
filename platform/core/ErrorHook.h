#pragma once
/// @file
/// Where an exception goes that cannot be raised to a caller: one caught in a
/// destructor, say. The layers below the user interface report it here; the
/// application object (Quadrix/ui/Application.h) points the hook at its error
/// box. Without a hook the error is written to Qt's warning log.

#include <Quadrix/Export.h>

#include <exception>
#include <functional>

/// Receives an error the lower layers cannot raise (from a destructor, a Qt callback).
using TErrorHandler = std::function<void(const std::exception& e)>;

/// Replaces the handler; an empty one restores the warning log.
QUADRIX_CORE_EXPORT void SetErrorHandler(TErrorHandler handler);

/// Hands e to the handler. Never raises: a handler that raises is logged.
QUADRIX_CORE_EXPORT void ReportError(const std::exception& e) noexcept;
