#pragma once
// Running a program of the build as a user does, and what it printed.
#include <string>

namespace TestSupport {

struct AppRun {
    int status = -1;  // the exit status; -1 when it did not exit normally or could not start
    std::string output;  // standard output and error, interleaved
};

// Runs `program` with the arguments (shell words, quoted by the caller) in `folder`.
AppRun runProgram(const std::string& folder, const std::string& program, const std::string& arguments);

}  // namespace TestSupport
