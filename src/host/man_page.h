// The man page's option and command sections, written in roff from the command line's own
// definitions, so that the page lists exactly what --help lists.
#pragma once
#include <ostream>

namespace CLI {
class App;
}

namespace host {

// The argument (alone on the command line) that prints these sections instead of running;
// the build writes veska.1 with it. Not listed by --help.
inline constexpr const char* kManPageSectionsArgument = "--man-page-sections";

// .SH OPTIONS (the program's own options) and .SH COMMANDS (each command with the options
// it adds), in roff.
void WriteManPageSections(const CLI::App& app, std::ostream& out);

}  // namespace host
