#pragma once

#include <string>

namespace render
{
// What ends the program: the exit code (1 a file could not be rendered, 2 a
// wrong invocation, 0 the help or version text) and one line to show.
struct Failure
{
    int code;
    std::string message;
};

[[noreturn]] inline void fail (int code, const std::string& message) { throw Failure { code, message }; }
} // namespace render
