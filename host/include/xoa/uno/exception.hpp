// The component model's exceptions. Each carries a message; what() gives it as UTF-8.
#pragma once

#include <strings/ustring.hpp>

#include <exception>
#include <string>

namespace com::vix::orel::uno
{
// The base converts its message to UTF-8 once, on construction, so what() can return a pointer
// without allocating; later changes to Message do not reach it. Catching RuntimeException also
// catches DeploymentException, but not the other two.
class Exception : public std::exception
{
public:
    Exception() = default;
    explicit Exception(OUString message)
        : Message(std::move(message)), m_what(Message.toStdString())
    {
    }
    const char* what() const noexcept override { return m_what.c_str(); }

    // Must stay declared before m_what, whose initializer reads it: members are initialized in
    // declaration order.
    OUString Message;

private:
    std::string m_what;
};

class RuntimeException : public Exception
{
public:
    using Exception::Exception;
};

class DeploymentException : public RuntimeException
{
public:
    using RuntimeException::RuntimeException;
};

class IllegalArgumentException : public Exception
{
public:
    using Exception::Exception;
};

class NoSuchElementException : public Exception
{
public:
    using Exception::Exception;
};
} // namespace com::vix::orel::uno
