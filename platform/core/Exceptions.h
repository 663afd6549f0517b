#pragma once
// Errors a caller or a user can cause. Each carries the text the user sees;
// the application's default error reporting shows it (Application.h).

#include <Quadrix/Export.h>

#include <QString>
#include <exception>
#include <string>

class QUADRIX_CORE_EXPORT Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const QString& Message() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;  // what() needs storage that lives as long as the exception
};

class QUADRIX_CORE_EXPORT EVariantError : public Exception { using Exception::Exception; };
class QUADRIX_CORE_EXPORT EConvertError : public Exception { using Exception::Exception; };
class QUADRIX_CORE_EXPORT EDatabaseError : public Exception { using Exception::Exception; };
class QUADRIX_CORE_EXPORT EInvalidGridOperation : public Exception { using Exception::Exception; };
// An index outside a list, as "List index out of bounds (5)".
class QUADRIX_CORE_EXPORT EListError : public Exception { using Exception::Exception; };
class QUADRIX_CORE_EXPORT EStringListError : public Exception { using Exception::Exception; };
