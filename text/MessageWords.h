// The words of messages: counts and the input's text as a message echoes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morlan {

// A count and its noun for a message, thousands separated by commas: "1 tip", "1,000 samples".
std::string Count(std::size_t count, std::string_view one, std::string_view many);

// A field's text in double quotes for a message, cut short when it is long, its control
// characters shown as escapes: how every message echoes text read from an input.
std::string Quoted(std::string_view text);

}  // namespace morlan
