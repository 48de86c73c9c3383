#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace quillora::testing {

// Sends what the program writes to std::cout (the debug lines) into a string for the object's
// lifetime. One at a time; not for output written by other threads meanwhile.
class CapturedStandardOutput {
public:
    CapturedStandardOutput() : previous_(std::cout.rdbuf(captured_.rdbuf())) {}
    ~CapturedStandardOutput() { std::cout.rdbuf(previous_); }
    CapturedStandardOutput(const CapturedStandardOutput&) = delete;
    CapturedStandardOutput& operator=(const CapturedStandardOutput&) = delete;

    std::string text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

}  // namespace quillora::testing
