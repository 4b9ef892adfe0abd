#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace korva::nn {

/** Reads a JSON document into the value nlohmann::json::parse gives for it, with the same
    types (unsigned, signed and floating-point numbers alike) and the same numbers to the
    last bit, about three times faster: model files are mostly numbers, and every plug-in
    instance reads six of them as it is made.

    It takes on plain documents only: strings of printable ASCII without escapes, nesting up
    to 64 levels, numbers within the range of doubles. For anything else (and for every malformed
    document) it returns nullopt, and the caller reads the text with nlohmann's parser,
    whose result, or error, then stands. */
std::optional<nlohmann::json> readPlainJsonDocument(std::string_view text);

/** readPlainJsonDocument, falling back to nlohmann::json::parse (which throws its
    nlohmann::json::exception for a document it refuses). */
nlohmann::json parseJsonDocument(std::string_view text);

} // namespace korva::nn
