/*
 * Parses a leading number with std::from_chars, doing by hand what that function does not:
 * skipping blanks and a plus sign.
 */
#include "NumberText.h"

#include <charconv>
#include <string>
#include <system_error>

std::optional<double> numberAtStartOf (const juce::String& text)
{
    const std::string utf8 = text.trimStart().toStdString();
    const char* first = utf8.data();
    const char* const last = first + utf8.size();

    if (first != last && *first == '+') // from_chars takes a minus sign only
    {
        ++first;

        // Without this test, "+-5" would lose its plus and be read as -5.
        if (first != last && *first == '-')
            return std::nullopt;
    }

    double number = 0.0;
    const auto [end, error] = std::from_chars (first, last, number);

    if (error != std::errc())
        return std::nullopt;

    return number;
}
