#include "case_json.h"

#include <set>
#include <vector>

using json = nlohmann::json;

namespace {

// A lone carriage return ends a line as a line feed does (files of old Mac
// editors); both are white space to JSON, and raw ones are not allowed in its
// strings, so only the parser's line numbers change.
std::string with_line_feeds(std::string text)
{
  for (std::size_t k = 0; k < text.size(); ++k)
    if (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n')) text[k] = '\n';
  return text;
}

// Follows the parser's events and notes the key path of the first key given
// twice in one object, which the parser would silently take the last of.
struct DuplicateKeys {
  struct Level {
    bool array = false;
    long index = 0;               // of the element being read, in an array
    std::string key;              // of the value being read, in an object
    std::set<std::string> keys;   // read so far, in an object
  };
  std::vector<Level> levels;
  std::string found;

  // The key path of the element being read at the innermost level.
  std::string Path() const
  {
    std::string path;
    for (const Level &level : levels)
      path += "/" + (level.array ? std::to_string(level.index) : KeyExcerpt(level.key));
    return path;
  }

  // One element of the innermost container is complete.
  void Completed()
  {
    if (!levels.empty() && levels.back().array) ++levels.back().index;
  }

  bool Follow(json::parse_event_t event, const json &parsed)
  {
    switch (event) {
    case json::parse_event_t::object_start: levels.push_back({false, 0, "", {}}); break;
    case json::parse_event_t::array_start: levels.push_back({true, 0, "", {}}); break;
    case json::parse_event_t::object_end:
    case json::parse_event_t::array_end:
      levels.pop_back();
      Completed();
      break;
    case json::parse_event_t::key:
      levels.back().key = parsed.get<std::string>();
      if (!levels.back().keys.insert(levels.back().key).second && found.empty()) found = Path();
      break;
    case json::parse_event_t::value: Completed(); break;
    }
    return true;
  }
};

} // namespace

std::string KeyExcerpt(const std::string &key)
{
  constexpr std::size_t longest = 200;
  return key.size() <= longest ? key : key.substr(0, longest) + "...";
}

json ParseCaseJson(std::string text, std::string &duplicate)
{
  text = with_line_feeds(std::move(text));
  DuplicateKeys duplicates;
  json root = json::parse(text, [&](int, json::parse_event_t event, json &parsed) {
    return duplicates.Follow(event, parsed);
  });
  duplicate = duplicates.found;
  return root;
}
