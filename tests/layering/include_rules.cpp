#include "tests/layering/include_rules.hpp"

#include <fstream>
#include <functional>
#include <regex>
#include <string_view>

namespace mw::layering {

std::string room_of(const std::string& relative_path) {
  const auto first = relative_path.find('/');
  if (first == std::string::npos) return relative_path;
  const std::string top = relative_path.substr(0, first);
  // The core and the two user interfaces are split into rooms one level down.
  if (top != "core" && top != "tui" && top != "desktop") return top;
  const auto second = relative_path.find('/', first + 1);
  // A file directly in core/ belongs to core itself.
  if (second == std::string::npos) return top;
  // Dictation's settings and models are a room of their own: the one part
  // of the desktop's services that reaches the core's dictation.
  if (relative_path.starts_with("desktop/services/dictation/")) return "desktop/services/dictation";
  // The desktop's views are split once more: the kit, and the windows'
  // views over the application state.
  if (top == "desktop" && relative_path.compare(first + 1, second - first - 1, "views") == 0) {
    // The sign-in screen and the Teams window are rooms of their own: the
    // one knows the cloud's account services and nothing of the application
    // state, the other the state's team provider and nothing of the cloud.
    for (const std::string_view own : {"desktop/views/windows/auth/", "desktop/views/windows/teams/"}) {
      if (relative_path.starts_with(own)) return std::string(own.substr(0, own.size() - 1));
    }
    const auto third = relative_path.find('/', second + 1);
    if (third != std::string::npos) return relative_path.substr(0, third);
  }
  return relative_path.substr(0, second);
}

namespace {

bool is_source(const std::filesystem::path& path) {
  const auto extension = path.extension().string();
  return extension == ".cpp" || extension == ".hpp" || extension == ".def" || extension == ".h";
}

void check_file(const std::filesystem::path& root, const std::filesystem::path& file, const Rules& rules,
                std::vector<Breach>& breaches) {
  static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  const std::string relative = std::filesystem::relative(file, root).generic_string();
  const std::string room = room_of(relative);
  const auto allowed = rules.allowed.find(room);
  std::ifstream in(file);
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    std::smatch match;
    if (!std::regex_search(text, match, include_line)) continue;
    const std::string included = match[1];
    // Includes without a folder are a file's neighbours or generated headers.
    if (included.find('/') == std::string::npos) continue;
    const std::string target = room_of(included);
    if (target == room) continue;
    auto breach = [&](std::string why) { breaches.push_back({relative, number, included, std::move(why)}); };
    if (allowed == rules.allowed.end()) {
      breach("room " + room + " is not in the table");
      continue;
    }
    if (!rules.allowed.contains(target)) {
      breach("room " + target + " is not in the table");
      continue;
    }
    if (!allowed->second.contains(target)) {
      breach(room + " may not include " + target);
      continue;
    }
    const auto exposed = rules.public_headers.find(target);
    if (exposed != rules.public_headers.end() && !exposed->second.contains(included)) {
      breach(included + " is internal to " + target);
    }
  }
}

}  // namespace

std::vector<Breach> check_tree(const std::filesystem::path& root, const std::vector<std::string>& top_folders,
                               const Rules& rules) {
  std::vector<Breach> breaches;
  for (const auto& top : top_folders) {
    const auto folder = root / top;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file() && is_source(entry.path())) check_file(root, entry.path(), rules, breaches);
    }
  }
  return breaches;
}

std::vector<std::string> rooms_on_cycles(const Rules& rules) {
  // Depth-first search; a room reached again while still open closes a cycle.
  enum class Mark { Open, Done };
  std::map<std::string, Mark> marks;
  std::vector<std::string> stack;
  std::set<std::string> on_cycle;
  std::function<void(const std::string&)> visit = [&](const std::string& room) {
    marks[room] = Mark::Open;
    stack.push_back(room);
    if (const auto it = rules.allowed.find(room); it != rules.allowed.end()) {
      for (const auto& next : it->second) {
        const auto mark = marks.find(next);
        if (mark == marks.end()) {
          visit(next);
        } else if (mark->second == Mark::Open) {
          for (auto at = stack.rbegin(); at != stack.rend(); ++at) {
            on_cycle.insert(*at);
            if (*at == next) break;
          }
        }
      }
    }
    stack.pop_back();
    marks[room] = Mark::Done;
  };
  for (const auto& [room, _] : rules.allowed) {
    if (!marks.contains(room)) visit(room);
  }
  return {on_cycle.begin(), on_cycle.end()};
}

}  // namespace mw::layering
