#pragma once

#include <stdexcept>

// Errors that leave an event handler; the application object reports them.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
