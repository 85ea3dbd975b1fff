// The man page lists every command and every option that the program's --help lists, so
// `man veska` stays true as options are added.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "docs/doc_text.h"

namespace {

using namespace doc_text;

#if defined(VESKA_BINARY) && defined(VESKA_MAN_PAGE)
// The page as man shows it: "\-" is a minus sign, font changes leave no text.
std::string ManPageText() {
  std::string page = ReadText(VESKA_MAN_PAGE);
  page = std::regex_replace(page, std::regex(R"(\\f[BIRP])"), "");
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  return page;
}

// The command names under "Subcommands:" in veska --help.
std::vector<std::string> Commands(const std::string& help) {
  std::vector<std::string> commands;
  bool inList = false;
  for (const auto& line : Lines(help)) {
    if (line.starts_with("Subcommands:")) {
      inList = true;
    } else if (inList && line.starts_with("  ") && !Words(line).empty()) {
      commands.push_back(Words(line)[0]);
    } else if (inList && !line.empty()) {
      inList = false;
    }
  }
  return commands;
}

// An option named whole: "--rate" is not found in "--native-rate" or "--rates".
bool NamesOption(const std::string& text, const std::string& option) {
  const std::regex whole("(^|[^A-Za-z0-9-])" + option + "($|[^A-Za-z0-9-])");
  return std::regex_search(text, whole);
}

TEST(ManPage, ListsEveryCommandAndEveryOptionOfItsHelp) {
  const std::string page = ManPageText();
  ASSERT_NE(page.find(".TH VESKA 1"), std::string::npos) << "cannot read " << VESKA_MAN_PAGE;
  const std::string mainHelp = RunVeska("--help");
  const std::vector<std::string> commands = Commands(mainHelp);
  ASSERT_GE(commands.size(), 4u) << mainHelp;

  std::vector<std::pair<std::string, std::string>> helps = {{"", mainHelp}};
  for (const auto& command : commands) {
    EXPECT_NE(page.find(".SS \"veska " + command), std::string::npos)
        << "the man page has no section for veska " << command;
    helps.emplace_back(command, RunVeska(command + " --help"));
  }
  for (const auto& [command, help] : helps) {
    const auto options = HelpOptions(help);
    EXPECT_TRUE(options.contains("--help")) << "veska " << command << " --help:\n" << help;
    for (const auto& option : options) {
      EXPECT_TRUE(NamesOption(page, option))
          << "veska " << command << " --help lists " << option << ", the man page does not";
    }
  }
}
#endif

}  // namespace
