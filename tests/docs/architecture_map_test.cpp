// The file map in docs/architecture.md stays true to the tree: it names files that exist, holding
// the names it says they hold, and leads to every operation the DOS program declares; the paths
// the Markdown files name exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "docs/doc_text.h"

namespace {

using namespace doc_text;

// The file map: Markdown table rows that name source files.
struct MapRow {
  // Code spans that start with src/, kept as written and relative to the source root.
  std::vector<std::string> files;
  // Identifiers from the other code spans, without namespace or parentheses.
  std::vector<std::string> names;
  // The whole table line, quoted in failure messages so the row can be found.
  std::string text;
};

std::vector<MapRow> MapRows(const std::string& page) {
  // Takes one optional lower-case namespace and an optional empty pair of parentheses:
  // `veska::LoadPcx()` gives LoadPcx. Spans such as `a::b::C` or `F(int)` don't match and are left
  // out of the row.
  static const std::regex identifier(R"(^(?:[a-z0-9]+::)?([A-Za-z_]\w*)(?:\(\))?$)");
  std::vector<MapRow> rows;
  for (const auto& line : Lines(page)) {
    if (!line.starts_with("| ")) continue;
    MapRow row{{}, {}, line};
    for (const auto& span : CodeSpans(line)) {
      std::smatch m;
      if (span.starts_with("src/")) {
        row.files.push_back(span);
      } else if (std::regex_match(span, m, identifier)) {
        row.names.push_back(m[1]);
      }
    }
    // Drops table headings and rows of other tables, which name no source file.
    if (!row.files.empty()) rows.push_back(row);
  }
  return rows;
}

// Whether text defines procedure name: an unindented line naming it whose signature runs into
// a body before any semicolon.
bool Defines(const std::string& text, const std::string& name) {
  const std::string call = name + "(";
  for (std::size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
    // Skips a longer name that merely ends in this one, as PreLoad( does when looking for Load(.
    if (at > 0 && IsWordChar(text[at - 1])) continue;
    const auto lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    const char first = text[lineStart];
    // An indented line is taken for a call or a member, and the other characters mark comments,
    // preprocessor lines and closing braces.
    if (first == ' ' || first == '/' || first == '#' || first == '}') continue;
    // Whichever comes first decides: `void F(int a);` stops at the semicolon and is only a
    // declaration, while `void F(int a) {` reaches the brace. The search goes on after a
    // declaration, so a definition further down is still found.
    const auto end = text.find_first_of(";{", at);
    if (end != std::string::npos && text[end] == '{') return true;
  }
  return false;
}

TEST(ArchitectureMap, NamesFilesThatExistAndHoldWhatItSays) {
  const std::string page = ReadText(kSource / "docs/architecture.md");
  const auto rows = MapRows(page);
  // Without this an empty map would pass, since the loop below would check nothing.
  ASSERT_FALSE(rows.empty()) << "no file map found in docs/architecture.md";
  for (const auto& row : rows) {
    std::string text;
    for (const auto& file : row.files) {
      EXPECT_TRUE(fs::is_regular_file(kSource / file))
          << file << " does not exist; correct this row of docs/architecture.md: " << row.text;
      // The row's files are joined, so a name needs to appear in just one of them.
      text += ReadText(kSource / file);
    }
    for (const auto& name : row.names) {
      EXPECT_TRUE(ContainsWord(text, name))
          << name
          << " is not in the files of this row of docs/architecture.md (moved or renamed?): "
          << row.text;
    }
  }
}

TEST(ArchitectureMap, LeadsToTheDefinitionOfEveryDeclaredOperation) {
  const std::string page = ReadText(kSource / "docs/architecture.md");
  const auto rows = MapRows(page);
  // Matches declarations that start in the first column and have the return type, name and opening
  // parenthesis on one line: `const char* Name(` captures Name. Indented members and variables
  // such as `extern int x;` don't match.
  static const std::regex declaration(
      R"(^(?:\[\[noreturn\]\]\s+)?(?:(?:const|static|inline|constexpr|extern)\s+)*[\w:<>]+[\s*&]+(\w+)\()");
  for (const char* dir : {"presentation", "player", "loader", "gus"}) {
    for (const auto& entry : fs::directory_iterator(kSource / "src" / dir)) {
      if (entry.path().extension() != ".h") continue;
      for (const auto& line : Lines(ReadText(entry.path()))) {
        std::smatch m;
        if (!std::regex_search(line, m, declaration)) continue;
        const std::string name = m[1];
        bool found = false;
        for (const auto& row : rows) {
          // A row counts only if it lists the name itself; one of its files must then define it,
          // which an inline body in a header also satisfies.
          if (std::find(row.names.begin(), row.names.end(), name) == row.names.end()) continue;
          for (const auto& file : row.files)
            found = found || Defines(ReadText(kSource / file), name);
        }
        EXPECT_TRUE(found)
            << name << " (declared in " << entry.path().filename().string()
            << ") has no row in the map of docs/architecture.md naming the file that defines it:"
            << " add the name to that file's row";
      }
    }
  }
}

TEST(ArchitectureMap, ListsEverySourceFileBelowTheHost) {
  const std::string page = ReadText(kSource / "docs/architecture.md");
  for (const char* dir : {"presentation", "player", "loader", "gus", "platform", "machine"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "src" / dir)) {
      if (!entry.is_regular_file()) continue;
      const std::string relative = fs::relative(entry.path(), kSource).generic_string();
      // The backticks make the match exact, so an entry for `src/gus/gus.cpp` can't stand in for a
      // file named src/gus/gus.c.
      EXPECT_NE(page.find("`" + relative + "`"), std::string::npos)
          << relative
          << " is missing from the map in docs/architecture.md: add a row saying what it holds";
    }
  }
}

TEST(Docs, PathsTheyNameExist) {
  // The trailing slash keeps out plain words and longer names that only begin like a directory.
  static const std::vector<std::string> kTopLevel = {"src/",   "tests/", "bench/",    "fuzz/",
                                                     "tools/", "docs/",  "scripts/",  "assets/",
                                                     ".ci/",   "cmake/", "packaging/"};
  for (const char* doc : {"README.md", "CONTRIBUTING.md", "docs/architecture.md"}) {
    const std::string text = ReadText(kSource / doc);
    EXPECT_FALSE(text.empty()) << "cannot read " << doc;
    for (const auto& line : Lines(text)) {
      for (const auto& span : CodeSpans(line)) {
        const bool named =
            std::any_of(kTopLevel.begin(), kTopLevel.end(),
                        [&](const std::string& top) { return span.starts_with(top); });
        if (!named || span.find_first_of(" *<>{}") != std::string::npos) continue;
        EXPECT_TRUE(fs::exists(kSource / span))
            << doc << " names " << span << ", which does not exist";
      }
    }
  }
}

}  // namespace
