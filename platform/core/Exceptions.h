#pragma once
/// @file
/// Errors a caller or a user can cause. Each carries the text the user sees;
/// the application's default error reporting shows it (Application.h).

#include <Quadrix/Export.h>

#include <QString>
#include <exception>
#include <string>

/// The base of every error Quadrix raises: the text the user sees.
class QUADRIX_CORE_EXPORT Exception : public std::exception {
public:
    /// An error with the text the user sees.
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const QString& Message() const { return message_; }  ///< the text the user sees
    const char* what() const noexcept override { return utf8_.c_str(); }  ///< Message in UTF-8

private:
    QString message_;
    std::string utf8_;  ///< what() needs storage that lives as long as the exception
};

class QUADRIX_CORE_EXPORT EVariantError : public Exception { using Exception::Exception; };
class QUADRIX_CORE_EXPORT EConvertError : public Exception { using Exception::Exception; };
class QUADRIX_CORE_EXPORT EDatabaseError : public Exception { using Exception::Exception; };
class QUADRIX_CORE_EXPORT EInvalidGridOperation : public Exception { using Exception::Exception; };
/// An index outside a list, as "List index out of bounds (5)".
class QUADRIX_CORE_EXPORT EListError : public Exception { using Exception::Exception; };
class QUADRIX_CORE_EXPORT EStringListError : public Exception { using Exception::Exception; };
