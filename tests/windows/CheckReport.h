#pragma once

#include <iostream>
#include <string>

namespace vst3check
{
/** Prints one line per check and remembers whether any failed. */
class CheckReport
{
public:
    bool expect (bool passed, const std::string& what, const std::string& detail = {})
    {
        std::cout << (passed ? "PASS " : "FAIL ") << what;
        if (! detail.empty())
            std::cout << ": " << detail;
        std::cout << std::endl;
        failures += passed ? 0 : 1;
        return passed;
    }

    int exitCode() const { return failures == 0 ? 0 : 1; }

private:
    int failures = 0;
};
} // namespace vst3check
