#pragma once
// The base of the program's numbered errors: the database's (DbError, store/db/DbError.h) and
// the files' and devices' (FileError, store/core/Archivos.h). Each carries the number the
// program's messages know and a description, so a boundary that only reports an error catches
// this one type.

#include <QString>

#include <exception>
#include <string>

namespace store {

class ErrorNumerado : public std::exception {
public:
    ErrorNumerado(int number, QString description)
        : number_(number), description_(std::move(description)),
          what_(QStringLiteral("%1: %2").arg(number_).arg(description_).toStdString()) {}

    int number() const { return number_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int number_;
    QString description_;
    std::string what_;
};

} // namespace store
