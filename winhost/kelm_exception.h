// The framework's exception: a message text in code page 932, nothing else.
// It is deliberately not a std::exception, so a handler for standard
// exceptions does not catch it (the entry point tells the two apart).
#pragma once

#include <string>
#include <utility>

class kelm_exception {
public:
    explicit kelm_exception(std::string message) : message_(std::move(message)) {}

    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};
