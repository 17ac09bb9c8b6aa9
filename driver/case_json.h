#pragma once
// The JSON text of a case file as the case reader takes it.
#include <nlohmann/json.hpp>

#include <string>

// Parses text; throws nlohmann::json::exception as json::parse does. A lone
// carriage return counts as a line end in the parser's line numbers (files of
// old Mac editors). duplicate receives the key path of the first key given
// twice in one object, which the parser alone would silently take the last
// of; it stays empty when there is none.
nlohmann::json ParseCaseJson(std::string text, std::string &duplicate);

// A key as shown in a key path: cut with an ellipsis when it is long.
std::string KeyExcerpt(const std::string &key);
