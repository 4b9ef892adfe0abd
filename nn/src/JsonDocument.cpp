#include "korva/nn/JsonDocument.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace korva::nn {

namespace {

using nlohmann::json;

/** A recursive-descent reader of the plain documents readPlainJsonDocument takes on. Every
    function returns false where nlohmann's parser would have to decide (an escape, a byte
    outside printable ASCII, a number out of its type's range) or the text is malformed. */
class PlainReader
{
public:
    explicit PlainReader(std::string_view text) : position(text.data()), end(text.data() + text.size()) {}

    bool readDocument(json& document)
    {
        skipSpace();

        if (!readValue(document, 0))
            return false;

        skipSpace();
        return position == end;
    }

private:
    static constexpr int maximumDepth = 64;

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void skipSpace()
    {
        while (position != end && (*position == ' ' || *position == '\n' || *position == '\r' || *position == '\t'))
            ++position;
    }

    void skipDigits()
    {
        while (position != end && isDigit(*position))
            ++position;
    }

    bool readValue(json& value, int depth)
    {
        if (position == end)
            return false;

        switch (*position)
        {
            case '[': return readArray(value, depth + 1);
            case '{': return readObject(value, depth + 1);
            case '"':
            {
                std::string text;

                if (!readString(text))
                    return false;

                value = std::move(text);
                return true;
            }
            case 't': return readLiteral("true", json(true), value);
            case 'f': return readLiteral("false", json(false), value);
            case 'n': return readLiteral("null", json(nullptr), value);
            default: return readNumber(value);
        }
    }

    /** An array's or an object's brackets, the commas between its items and the space
        around them; `readItem` reads one item. Too deep a document is left to nlohmann. */
    template <typename ReadItem>
    bool readContainer(char closing, int depth, ReadItem readItem)
    {
        if (depth > maximumDepth)
            return false;

        ++position; // the opening bracket
        skipSpace();

        if (position != end && *position == closing)
        {
            ++position;
            return true;
        }

        for (;;)
        {
            if (!readItem())
                return false;

            skipSpace();

            if (position == end || (*position != ',' && *position != closing))
                return false;

            if (*position++ == closing)
                return true;

            skipSpace();
        }
    }

    bool readArray(json& value, int depth)
    {
        value = json::array();
        auto& items = value.get_ref<json::array_t&>();
        return readContainer(']', depth, [&] { return readValue(items.emplace_back(), depth); });
    }

    bool readObject(json& value, int depth)
    {
        value = json::object();
        auto& members = value.get_ref<json::object_t&>();
        return readContainer('}', depth, [&] { return readMember(members, depth); });
    }

    bool readMember(json::object_t& members, int depth)
    {
        std::string key;
        json member;

        if (position == end || *position != '"' || !readString(key))
            return false;

        skipSpace();

        if (position == end || *position++ != ':')
            return false;

        skipSpace();

        if (!readValue(member, depth))
            return false;

        // A repeated key: the last one stands, as in nlohmann's parser.
        members[std::move(key)] = std::move(member);
        return true;
    }

    bool readString(std::string& text)
    {
        const auto* start = ++position; // after the opening quote

        for (; position != end; ++position)
        {
            const auto c = static_cast<unsigned char>(*position);

            if (c == '"')
            {
                text.assign(start, position);
                ++position;
                return true;
            }

            // Escapes, control characters and UTF-8 are nlohmann's to decode and check.
            if (c < 0x20 || c >= 0x80 || c == '\\')
                return false;
        }

        return false;
    }

    bool readLiteral(std::string_view word, json literal, json& value)
    {
        if (static_cast<size_t>(end - position) < word.size() || std::memcmp(position, word.data(), word.size()) != 0)
            return false;

        position += word.size();
        value = std::move(literal);
        return true;
    }

    /** A number in JSON's grammar. Without a fraction or an exponent it is an integer: signed
        when it starts with a minus, unsigned otherwise, as nlohmann types it. */
    bool readNumber(json& value)
    {
        const auto* start = position;

        if (*position == '-')
            ++position;

        if (position == end)
            return false;

        if (*position == '0')
            ++position;
        else if (isDigit(*position))
            skipDigits();
        else
            return false;

        auto integral = true;

        if (position != end && *position == '.')
        {
            integral = false;
            ++position;

            if (position == end || !isDigit(*position))
                return false;

            skipDigits();
        }

        if (position != end && (*position == 'e' || *position == 'E'))
        {
            integral = false;
            ++position;

            if (position != end && (*position == '+' || *position == '-'))
                ++position;

            if (position == end || !isDigit(*position))
                return false;

            skipDigits();
        }

        // An integer beyond 64 bits becomes a double, as in nlohmann's lexer.
        if (integral && *start == '-' && convert<std::int64_t>(start, value))
            return true;

        if (integral && *start != '-' && convert<std::uint64_t>(start, value))
            return true;

        // Correctly rounded, as nlohmann's strtod is: the same double to the last bit. A
        // number beyond the range of doubles is nlohmann's to report or to round.
        return convert<double>(start, value);
    }

    template <typename Number>
    bool convert(const char* start, json& value)
    {
        Number number {};
        const auto result = std::from_chars(start, position, number);

        if (result.ec != std::errc {} || result.ptr != position)
            return false;

        value = number;
        return true;
    }

    const char* position;
    const char* end;
};

} // namespace

std::optional<nlohmann::json> readPlainJsonDocument(std::string_view text)
{
    nlohmann::json document;

    if (!PlainReader(text).readDocument(document))
        return std::nullopt;

    return document;
}

nlohmann::json parseJsonDocument(std::string_view text)
{
    if (auto document = readPlainJsonDocument(text))
        return std::move(*document);

    return nlohmann::json::parse(text.begin(), text.end());
}

} // namespace korva::nn
