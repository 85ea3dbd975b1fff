// File names by their extension, compared without regard to case.
#pragma once
#include <filesystem>
#include <string>

namespace host {

// The extension in lower case, with its dot (".wav" for "Song.WAV"); empty when there is none.
std::string LowerExtension(const std::filesystem::path& path);

// The sound files veska writes: .wav or .flac.
bool IsAudioFileName(const std::filesystem::path& path);
// The video files it writes: .mkv or .mp4.
bool IsVideoFileName(const std::filesystem::path& path);

}  // namespace host
