/*
 * Turns the program's CLI11 definitions into roff text. WriteManPageSections writes the program's
 * own options first, then each command with the options it adds, and both lists go through
 * WriteOption. Names and descriptions pass through Roff on the way, so that a definition can hold
 * minus signs, backslashes or a leading dot. Help options are filtered out with IsHelp, and one
 * fixed entry stands for them.
 */
#include "host/man_page.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace host {
namespace {

// Text as roff shows it: backslashes and minus signs escaped, no line taken for a request.
std::string Roff(const std::string& text) {
  // Characters are escaped first and line starts guarded second: the other way round, the guard's
  // own backslash would be escaped too. The text ".x" comes out as "\&.x", which roff prints as
  // ".x".
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  std::string guarded;
  bool lineStart = true;
  for (char c : out) {
    if (lineStart && (c == '.' || c == '\'')) guarded += "\\&";
    guarded += c;
    lineStart = c == '\n';
  }
  return guarded;
}

bool IsHelp(const CLI::Option* option) {
  // CLI11 keeps long names without their dashes.
  for (const auto& name : option->get_lnames()) {
    if (name == "help") return true;
  }
  return false;
}

void WriteOption(const CLI::Option* option, std::ostream& out) {
  out << ".TP\n";
  std::string check;
  // An option with neither short nor long names is positional: it shows its bare name in italics,
  // and its check is not printed.
  if (option->get_lnames().empty() && option->get_snames().empty()) {
    out << "\\fI" << Roff(option->get_name()) << "\\fR\n";
  } else {
    std::string names;
    for (const auto& s : option->get_snames()) names += (names.empty() ? "" : ", ") + ("-" + s);
    for (const auto& l : option->get_lnames()) names += (names.empty() ? "" : ", ") + ("--" + l);
    out << "\\fB" << Roff(names) << "\\fR";
    // The type name reads "LABEL:CHECK" once a check is attached; the label goes with the
    // name, the check's own words after the text.
    const std::string type = option->get_type_name();
    // "TEXT:FILE" splits into the label TEXT and the check FILE. Without a colon, find gives npos
    // and substr takes the whole type as the label.
    const auto colon = type.find(':');
    // A flag takes no value, so its type size is 0 and no label follows the name.
    if (option->get_type_size() != 0 && !type.empty()) {
      out << " \\fI" << Roff(type.substr(0, colon)) << "\\fR";
      if (colon != std::string::npos) check = type.substr(colon + 1);
    }
    out << "\n";
  }
  // The notes are joined on before Roff runs, so a default such as "-6" is escaped as well.
  std::string text = option->get_description();
  if (!check.empty()) text += " [" + check + "]";
  if (!option->get_default_str().empty()) text += " (default: " + option->get_default_str() + ")";
  if (option->get_required()) text += " (required)";
  out << Roff(text) << "\n";
}

// The same name and text as one of the program's own options: listed there already.
bool ListedAbove(const CLI::Option* option, const std::vector<const CLI::Option*>& above) {
  for (const CLI::Option* a : above) {
    // The text has to match too: a command's option that shares a name but means something else is
    // still listed under the command.
    if (a->get_name() == option->get_name() && a->get_description() == option->get_description())
      return true;
  }
  return false;
}

}  // namespace

void WriteManPageSections(const CLI::App& app, std::ostream& out) {
  const auto own = app.get_options([](const CLI::Option* o) { return !IsHelp(o); });
  out << ".SH OPTIONS\n"
      << "With no command, and with \\fBdemo\\fR, these run the presentation. The options of the "
         "emulated PC (\\fB\\-\\-fps\\fR, \\fB\\-\\-gus\\-*\\fR, \\fB\\-\\-no\\-gus\\fR, "
         "\\fB\\-\\-trace\\-*\\fR) apply to every command, before or after its name.\n";
  out << ".TP\n\\fB\\-h, \\-\\-help\\fR\nPrint the options of the program, or of a command "
         "(\\fBveska\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR), and exit\n";
  for (const CLI::Option* option : own) WriteOption(option, out);

  out << ".SH COMMANDS\n";
  // The filter that accepts everything is needed: without one, CLI11 returns the subcommands found
  // on the command line, not those defined.
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    std::string synopsis = "veska " + command->get_name();
    const auto options = command->get_options(
        [&own](const CLI::Option* o) { return !IsHelp(o) && !ListedAbove(o, own); });
    for (const CLI::Option* o : options) {
      if (o->get_positional()) {
        synopsis += " " + o->get_name();
        // A positional that takes several values is marked as in "veska play FILE...".
        if (o->get_items_expected_max() > 1) synopsis += "...";
      }
    }
    out << ".SS \"" << Roff(synopsis) << "\"\n" << Roff(command->get_description()) << ".\n";
    if (options.empty()) out << "It takes the options above.\n";
    for (const CLI::Option* option : options) WriteOption(option, out);
  }
}

}  // namespace host
