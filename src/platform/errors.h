#pragma once

#include <stdexcept>
#include <string>

// Errors that leave an event handler; the application object reports them. An
// error met on a file names the file, as the reader resolved it, so that the
// report can tell one file's failure from another's when their messages are
// alike, and says why, in plain words, where the reader knows.
class Exception : public std::runtime_error {
public:
    explicit Exception(
        const std::string& message, std::string fileName = {}, std::string reason = {})
        : std::runtime_error(message)
        , fileName(std::move(fileName))
        , reason(std::move(reason))
    { }

    const std::string& FileName() const { return fileName; }
    const std::string& Reason() const { return reason; }

private:
    std::string fileName;
    std::string reason;
};

// A file could not be opened.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// A file does not hold a picture of its kind.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A file ended before what it announced was read.
class EReadError : public Exception {
public:
    using Exception::Exception;
};
