// What is wrong with a module the player could not load, in the player's words: one phrase
// for "FILE: PHRASE" ("cut short at byte 812", "not a MOD or S3M module", "too many channels
// (40; the player takes 1 to 32)"), worked out from the way the load failed and the file's
// first bytes.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace host {

// Before loading: a path that is no module file at all (missing, a folder, unreadable).
std::optional<std::string> FileProblem(const std::filesystem::path& module);

// After a failed load: dosError is the run-time error that ended the loader (none when it
// returned), loadError the loader's own code (1 format, 2 read or data error).
std::string LoadProblem(const std::filesystem::path& module, std::optional<int> dosError,
                        int loadError);

}  // namespace host
