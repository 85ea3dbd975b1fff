// Reading the project's Markdown files and the program's help in tests: lines, code spans,
// words, the options a --help lists.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace doc_text {

namespace fs = std::filesystem;

inline const fs::path kSource = VESKA_SOURCE_DIR;

// An unreadable file gives an empty string, so callers that need the text must check for that.
inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line ends and adds no empty line after a final one: "a\n\nb\n" gives "a", ""
  // and "b".
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The `...` spans of a Markdown line.
inline std::vector<std::string> CodeSpans(const std::string& line) {
  std::vector<std::string> spans;
  std::size_t at = 0;
  for (;;) {
    const auto open = line.find('`', at);
    if (open == std::string::npos) break;
    const auto close = line.find('`', open + 1);
    // A backtick without a partner on the same line ends the search, so spans that run over a line
    // end aren't found.
    if (close == std::string::npos) break;
    spans.push_back(line.substr(open + 1, close - open - 1));
    // Continues behind the closing backtick, which would otherwise open a false span up to the
    // next one.
    at = close + 1;
  }
  return spans;
}

// Splits at white space only, so punctuation stays attached to its word.
inline std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

inline bool IsWordChar(char c) {
  // The cast is needed because isalnum is undefined for negative values, which bytes of UTF-8 text
  // become where char is signed.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

inline bool ContainsWord(const std::string& text, const std::string& word) {
  // Moves on by one character after a rejected match, so "Loader Load" still contains the word
  // Load.
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool before = at > 0 && IsWordChar(text[at - 1]);
    const bool after = at + word.size() < text.size() && IsWordChar(text[at + word.size()]);
    if (!before && !after) return true;
  }
  return false;
}

#ifdef VESKA_BINARY
// The built program's stdout and stderr for these arguments.
inline std::string RunVeska(const std::string& arguments) {
  const std::string command = std::string("'") + VESKA_BINARY + "' " + arguments + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  // A pipe that can't be opened looks the same to the caller as a program that printed nothing.
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The long options a help text lists, e.g. "-o,--output TEXT" gives "--output".
inline std::set<std::string> HelpOptions(const std::string& help) {
  std::set<std::string> options;
  // The dashes must follow the line start, white space or a comma, and the name ends at the first
  // other character: "--size=N" gives "--size".
  static const std::regex option(R"((?:^|[\s,])(--[a-z][a-z0-9-]*))");
  for (const auto& line : Lines(help)) {
    for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it) {
      options.insert((*it)[1]);
    }
  }
  return options;
}
#endif

}  // namespace doc_text
