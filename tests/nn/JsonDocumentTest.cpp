// The plain-document reader against nlohmann's parser: whatever it takes on must come out
// exactly as nlohmann reads it (types and bits), and everything else must be left to
// nlohmann, whose value or error then stands.
#include "korva/nn/JsonDocument.h"

#include <gtest/gtest.h>
#include <support/SourcePaths.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace korva::nn {
namespace {

using nlohmann::json;

/** Empty when the two are the same value of the same type (numbers compared bit for bit),
    otherwise where they first differ. */
std::string difference(const json& a, const json& b, const std::string& where = "the document")
{
    // Types are compared before values because nlohmann's == converts between number types, so 1
    // and 1.0 would pass as equal. Its type_name() says "number" for signed, unsigned and floating
    // values alike, so a mismatch among these can read "number 1 against number 1".
    if (a.type() != b.type())
        return where + ": " + a.type_name() + " " + a.dump() + " against " + b.type_name() + " " + b.dump();

    if (a.is_number_float())
    {
        const auto x = a.get<double>(), y = b.get<double>();
        // Comparing the bytes tells -0.0 from 0.0, which == on doubles would not.
        return std::memcmp(&x, &y, sizeof x) == 0 ? "" : where + ": " + a.dump() + " against " + b.dump();
    }

    if (a.is_array())
    {
        if (a.size() != b.size())
            return where + ": " + std::to_string(a.size()) + " items against " + std::to_string(b.size());

        // The path grows with each level of recursion, so a mismatch two arrays down reads like
        // "the document[2][0]: ...".
        for (size_t i = 0; i < a.size(); ++i)
            if (auto found = difference(a[i], b[i], where + "[" + std::to_string(i) + "]"); !found.empty())
                return found;

        return "";
    }

    if (a.is_object())
    {
        // nlohmann's default object is a sorted map, so both sides iterate in key order and can be
        // walked in step. The order in which members were written is not compared.
        auto left = a.begin(), right = b.begin();

        for (; left != a.end() && right != b.end(); ++left, ++right)
        {
            // A missing member usually shows up here as two different keys: {a, b} against {a, c}
            // reports b against c. Only when one side runs out first, as with {a} against {a, b},
            // does the check after the loop report it.
            if (left.key() != right.key())
                return where + ": key " + left.key() + " against " + right.key();

            if (auto found = difference(left.value(), right.value(), where + "." + left.key()); !found.empty())
                return found;
        }

        return left == a.end() && right == b.end() ? "" : where + ": members differ in number";
    }

    // Strings, booleans, null and integers reach this point, already known to be of the same type,
    // so == converts nothing.
    return a == b ? "" : where + ": " + a.dump() + " against " + b.dump();
}

/** The check every case shares: taken on, it equals nlohmann's value; left, nothing is lost,
    since parseJsonDocument then gives nlohmann's value or its error. */
void expectSameAsNlohmann(const std::string& document, bool mustTakeOn)
{
    const auto text = document.size() > 200 ? document.substr(0, 200) + "..." : document; // for messages
    const auto plain = readPlainJsonDocument(document);
    // The flag works one way only: true demands that the reader take the document on, while false
    // permits either outcome. A case marked false still passes if the reader accepts it with the
    // right value.
    EXPECT_TRUE(plain.has_value() || !mustTakeOn) << "left to nlohmann: " << text;

    json reference;
    std::string referenceError;

    // An empty referenceError stands for success in everything below. Both syntax errors and
    // numbers out of range derive from json::exception, so one handler records either.
    try
    {
        reference = json::parse(document);
    }
    catch (const json::exception& error)
    {
        referenceError = error.what();
    }

    if (plain)
    {
        // ASSERT leaves the function here, so a reference that is still null after a failed parse
        // is not compared as if it were nlohmann's value.
        ASSERT_TRUE(referenceError.empty()) << "took on a document nlohmann refuses (" << referenceError << "): " << text;
        EXPECT_EQ(difference(*plain, reference), "") << text;
    }

    // This runs whether or not the plain reader took the document on, so parseJsonDocument is
    // checked on both routes.
    if (referenceError.empty())
        EXPECT_EQ(difference(parseJsonDocument(document), reference), "") << text;
    else
    {
        try
        {
            parseJsonDocument(document);
            ADD_FAILURE() << "no error for " << text;
        }
        catch (const json::exception& error)
        {
            // nlohmann's parse errors carry the position in their text, so equal messages also
            // mean the error was found at the same place.
            EXPECT_EQ(std::string(error.what()), referenceError);
        }
    }
}

std::string shippedModelText(int number)
{
    const auto path = korva::testing::sourcePath("resources/models/gatesRel" + std::to_string(number) + ".json");
    std::ifstream file(path, std::ios::binary);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. An unreadable
    // file therefore goes on as an empty text.
    EXPECT_TRUE(file.good()) << "cannot open " << path;
    const std::string bytes {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The text ends at the first NUL byte; without one, find gives npos and substr keeps
    // everything.
    return bytes.substr(0, bytes.find('\0'));
}

TEST(JsonDocument, EveryShippedModelReadsAsNlohmannReadsIt)
{
    for (int number = 1; number <= 6; ++number)
    {
        SCOPED_TRACE("gatesRel" + std::to_string(number));
        expectSameAsNlohmann(shippedModelText(number), true);
    }
}

struct DocumentCase
{
    const char* what;
    std::string text;
    bool takenOn;
};

// GoogleTest finds this overload through the type's namespace and prints the case's label instead
// of the raw bytes of the struct.
void PrintTo(const DocumentCase& c, std::ostream* out) { *out << c.what; }

class JsonDocumentCase : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(JsonDocumentCase, ReadsAsNlohmannOrLeavesItToNlohmann)
{
    expectSameAsNlohmann(GetParam().text, GetParam().takenOn);
}

// The numbers sit on the edges of their types: 18446744073709551615 is the largest unsigned 64-bit
// value and -9223372036854775808 the smallest signed one, and one step past either is a double to
// nlohmann. Likewise 2.2250738585072014e-308 is the smallest normal double, with the subnormal
// case just below it. The pair at 64 and 65 brackets pins the depth limit from both sides.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonDocumentCase,
    ::testing::Values(
        DocumentCase {"integers keep nlohmann's signed and unsigned types",
                      "[0, -0, 1, -1, 18446744073709551615, 9223372036854775807, -9223372036854775808]", true},
        DocumentCase {"fractions and exponents are doubles",
                      "[0.0, -0.0, 1.5, 1e5, 1E+5, 2e-3, 0.1, 2.2250738585072014e-308, 1.7976931348623157e308]", true},
        DocumentCase {"subnormal doubles", "[4.9e-324, -2.2250738585072009e-308]", false},
        DocumentCase {"nesting, literals, white space, empty containers",
                      " \t\r\n{\"k\" : [[], {}, [true, false, null]], \"s\": \"a b~\x7f\"}\r\n", true},
        DocumentCase {"a repeated key keeps its last value", "{\"a\": 1, \"b\": 2, \"a\": [3]}", true},
        DocumentCase {"integers beyond 64 bits become doubles in nlohmann",
                      "[18446744073709551616, -9223372036854775809, 123456789012345678901234567890]", true},
        DocumentCase {"a double beyond range is nlohmann's error", "[1e400]", false},
        DocumentCase {"a double below range is nlohmann's to round", "[1e-400, -2e-330]", false},
        DocumentCase {"escapes are nlohmann's to decode", R"({"caf\u00e9": "a\tb\\c\/d"})", false},
        DocumentCase {"an escaped quote", R"(["a\"b"])", false},
        DocumentCase {"UTF-8 text is nlohmann's to check", "[\"caf\xc3\xa9\", \"\xff\"]", false},
        DocumentCase {"a control character in a string", "[\"a\tb\"]", false},
        DocumentCase {"a byte-order mark", "\xef\xbb\xbf[1]", false},
        DocumentCase {"nesting deeper than 64", std::string(65, '[') + std::string(65, ']'), false},
        DocumentCase {"nesting of 64", std::string(64, '[') + std::string(64, ']'), true},
        DocumentCase {"malformed: trailing comma", "[1, 2,]", false},
        DocumentCase {"malformed: leading zero", "[01]", false},
        DocumentCase {"malformed: bare fraction and exponent", "[1., .5, 1e, -]", false},
        DocumentCase {"malformed: a word after a number", "[1x]", false},
        DocumentCase {"malformed: text after the document", "{} {}", false},
        DocumentCase {"malformed: unterminated", "{\"a\": [1, 2", false},
        DocumentCase {"malformed: a key that is not a string", "{1: 2}", false},
        DocumentCase {"malformed: no colon after a key", "{\"b\"x2}", false},
        DocumentCase {"malformed: a cut literal", "[tru]", false},
        DocumentCase {"empty", "", false},
        DocumentCase {"only white space", "  \n", false}));

TEST(JsonDocument, AVeryDeepDocumentIsLeftToNlohmann)
{
    // Read by recursion, the reader stops at its depth limit instead of running out of stack.
    const auto depth = 200000;
    // The reader is called directly because difference recurses once per level and would itself go
    // 200000 calls deep in the shared check.
    EXPECT_FALSE(readPlainJsonDocument(std::string(depth, '[') + std::string(depth, ']')).has_value());
}

TEST(JsonDocument, NumbersComeOutAsNlohmannsToTheLastBit)
{
    // Random doubles written shortest and with 17 digits, and random digit strings: the
    // reader's conversion must round as nlohmann's strtod does, every time.
    std::mt19937_64 random(32);
    std::string text = "[";

    for (int i = 0; i < 20000; ++i)
    {
        double value;
        const auto bits = random();
        // Copying random bits, rather than drawing from a range, spreads the values over the whole
        // span of exponents.
        std::memcpy(&value, &bits, sizeof value);

        // Infinities and NaN have no JSON form, and subnormals may be left to nlohmann. Since the
        // whole array must be taken on, one of them could fail the test.
        if (std::fpclassify(value) != FP_NORMAL)
            continue;

        char digits[64];
        // to_chars writes no terminating NUL, so the append is bounded by the returned pointer. A
        // whole value may come out without point or exponent, and is then read as an integer.
        const auto shortest = std::to_chars(digits, digits + sizeof digits, value);
        text.append(digits, shortest.ptr).append(", ");
        std::snprintf(digits, sizeof digits, "%.17g", value);
        text.append(digits).append(", ");

        std::string written = (random() & 1) ? "-" : "";
        // The first digit is 1 to 9 because JSON forbids a leading zero. Up to 24 more follow,
        // well past the 17 digits that identify a double.
        written += std::to_string(1 + random() % 9);

        for (auto length = random() % 25; length > 0; --length)
            written += static_cast<char>('0' + random() % 10);

        // The exponent runs from -280 to 280. With at most 25 digits before the point the value
        // stays below 1e305, and it is never under 1e-280, so it is always a normal double. The
        // cast comes before the subtraction because random() is unsigned and would wrap below
        // zero.
        written += "." + std::to_string(random() % 1000000) + "e" + std::to_string(static_cast<int>(random() % 561) - 280);
        text.append(written).append(", ");
    }

    // Each number above was followed by a comma, so this last 0 keeps the array from ending in
    // one.
    text += "0]";
    expectSameAsNlohmann(text, true);
}

TEST(JsonDocument, DamagedModelsReadAsNlohmannReadsThem)
{
    // A shipped model with bytes changed, removed or added at random places: each copy is
    // either taken on and read exactly as nlohmann reads it, or left to nlohmann.
    const auto model = shippedModelText(1);
    // These are mostly characters that matter to the grammar: brackets, quotes, number parts,
    // letters of the literals and the backslash. The byte 0x80 cannot start a UTF-8 character.
    const std::string alphabet = "[]{}\",:.-+eE0123456789 \ntfnul\\\x80";
    std::mt19937 random(29);
    int takenOn = 0;

    for (int copy = 0; copy < 400; ++copy)
    {
        auto damaged = model;

        for (auto edits = 1 + random() % 3; edits > 0; --edits)
        {
            // The position is drawn from the current size for every edit, since an earlier erase
            // or insert has changed the length.
            const auto at = random() % damaged.size();
            const auto c = alphabet[random() % alphabet.size()];

            switch (random() % 3)
            {
                case 0: damaged[at] = c; break;
                case 1: damaged.erase(at, 1); break;
                default: damaged.insert(at, 1, c); break;
            }
        }

        SCOPED_TRACE("copy " + std::to_string(copy));
        expectSameAsNlohmann(damaged, false);
        // The shared check does not report which route was taken, so the reader is asked again to
        // count the copies it accepted.
        takenOn += readPlainJsonDocument(damaged).has_value() ? 1 : 0;
    }

    // Many edits leave a valid document (a digit for a digit): those must have been compared.
    EXPECT_GT(takenOn, 40);
}

} // namespace
} // namespace korva::nn
