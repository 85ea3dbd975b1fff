// Every option the README shows is one the program accepts: it is listed by `veska --help`, or
// by the --help of the command it is shown with.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "docs/doc_text.h"

namespace {

using namespace doc_text;

#ifdef VESKA_BINARY
// A README command line: the subcommand it names (empty for the presentation) and its options.
struct Invocation {
  std::string subcommand;
  std::vector<std::string> options;
  std::string text;
  bool bare = false;  // an option on its own, e.g. `--rate HZ`
};

// Commands in code blocks and code spans that run veska (directly, from the build tree, or
// through scripts/demo.sh, which passes its arguments on), and code spans that are an option.
std::vector<Invocation> ReadmeInvocations(const std::string& readme) {
  static const std::set<std::string> kSubcommands = {"demo", "info", "render", "play"};
  std::vector<Invocation> found;
  auto take = [&](const std::string& text) {
    const auto words = Words(text);
    if (words.empty()) return;
    const std::string& program = words[0];
    const bool runsVeska = program == "veska" || program.ends_with("/veska") ||
                           program == "scripts/demo.sh" || program.ends_with("/demo.sh");
    const bool bareOption = program.starts_with("--") && program.size() > 2;
    if (!runsVeska && !bareOption) return;
    Invocation call{"", {}, text, bareOption};
    for (std::size_t i = runsVeska ? 1 : 0; i < words.size(); ++i) {
      std::string w = words[i];
      if (w == "#" || w.starts_with("#")) break;  // a shell comment
      if (w == "|" || w == "&&" || w == ";") break;
      if (runsVeska && call.subcommand.empty() && kSubcommands.contains(w)) call.subcommand = w;
      if (w.starts_with("--") && w.size() > 2) {
        const auto eq = w.find('=');
        if (eq != std::string::npos) w.resize(eq);
        while (!w.empty() && !IsWordChar(w.back())) w.pop_back();
        call.options.push_back(w);
      }
      if (bareOption) break;  // `--rate HZ`: the option itself
    }
    found.push_back(call);
  };
  bool inBlock = false;
  for (const auto& line : Lines(readme)) {
    if (line.starts_with("```")) {
      inBlock = !inBlock;
      continue;
    }
    if (inBlock) {
      take(line);
    } else {
      for (const auto& span : CodeSpans(line)) take(span);
    }
  }
  return found;
}

TEST(Readme, EveryOptionItShowsIsOneTheProgramAccepts) {
  const std::string readme = ReadText(kSource / "README.md");
  ASSERT_FALSE(readme.empty()) << "cannot read README.md";

  std::map<std::string, std::set<std::string>> help;
  const std::string mainHelp = RunVeska("--help");
  ASSERT_NE(mainHelp.find("Subcommands:"), std::string::npos) << mainHelp;
  help[""] = HelpOptions(mainHelp);
  for (const char* sub : {"demo", "info", "render", "play"}) {
    help[sub] = HelpOptions(RunVeska(std::string(sub) + " --help"));
    EXPECT_TRUE(help[sub].contains("--help")) << "veska " << sub << " --help";
  }
  std::set<std::string> anywhere;
  for (const auto& [sub, options] : help) anywhere.insert(options.begin(), options.end());

  std::size_t checked = 0;
  for (const auto& call : ReadmeInvocations(readme)) {
    for (const auto& option : call.options) {
      ++checked;
      // The main program's options also apply after a subcommand.
      const bool accepted =
          call.bare ? anywhere.contains(option)
                    : help[call.subcommand].contains(option) || help[""].contains(option);
      EXPECT_TRUE(accepted) << "README shows " << option << " in `" << call.text
                            << "`, but the program's --help does not list it there";
    }
  }
  // A README whose options this reading no longer finds would pass vacuously.
  EXPECT_GT(checked, 0u) << "found no veska options in README.md";
}
#endif

}  // namespace
