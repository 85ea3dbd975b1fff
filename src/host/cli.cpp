#include "host/cli.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <iostream>

#include "host/duration_option.h"

namespace host {

namespace {

void AddMachineOptions(CLI::App& app, MachineOptions& m) {
  app.add_option("--fps", m.fps, "Frames a second that the emulated CPU draws")
      ->type_name("N")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  app.add_option_function<std::string>(
         "--gus-port",
         [&m](const std::string& text) {
           unsigned value = 0;
           const char* first = text.c_str();
           const char* last = first + text.size();
           if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) first += 2;
           auto [end, error] = std::from_chars(first, last, value, 16);
           if (error != std::errc() || end != last || (value & 0x0F) != 0 || value < 0x210 ||
               value > 0x260) {
             throw CLI::ValidationError("--gus-port", "must be 0x210, 0x220, ... 0x260");
           }
           m.gusPort = static_cast<uint16_t>(value);
         },
         "Base port of the emulated Gravis UltraSound (0x210 .. 0x260)")
      ->type_name("PORT")
      ->default_str("0x240");
  app.add_flag_callback(
      "--no-gus", [&m] { m.gusPresent = false; }, "Run without a sound card");
  app.add_option("--gus-memory", m.gusMemoryKb, "Memory on the emulated card, KB")
      ->type_name("KB")
      ->check(CLI::IsMember({256, 512, 1024}))
      ->capture_default_str();
  app.add_option("--gain", m.gainDb,
                 "The card's output level against its default, dB (negative: quieter)")
      ->type_name("DB")
      ->check(CLI::Range(-60.0, 30.0));
  app.add_flag("--analog,!--no-analog", m.analog,
               "The analog stage of the card's line output after the DAC: AC coupling and an "
               "8 kHz low-pass (on by default)");
  app.add_option("--trace-ports", m.tracePorts, "Write every port access to FILE");
  app.add_option("--trace-ticks", m.traceTicks, "Write the engine state of every tick to FILE");
}

void AddChannelLists(CLI::App& app, std::vector<int>& solo, std::vector<int>& mute) {
  app.add_option("--solo", solo, "Hear only this channel (0-based; repeatable)")
      ->check(CLI::Range(0, 31))
      ->allow_extra_args(false);
  app.add_option("--mute", mute, "Silence this channel (0-based; repeatable)")
      ->check(CLI::Range(0, 31))
      ->allow_extra_args(false);
}

Screenshot ParseScreenshot(const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
    throw CLI::ValidationError("--screenshot", "expects TIME=FILE.png, e.g. 12.5=shot.png");
  }
  Screenshot shot;
  try {
    std::size_t used = 0;
    shot.seconds = std::stod(text.substr(0, eq), &used);
    if (used != eq || shot.seconds < 0) throw std::invalid_argument("time");
  } catch (const std::exception&) {
    throw CLI::ValidationError("--screenshot", "TIME must be seconds, e.g. 12.5");
  }
  shot.path = text.substr(eq + 1);
  return shot;
}

}  // namespace

std::variant<ParsedCommandLine, int> ParseCommandLine(int argc, char** argv) {
  ParsedCommandLine p;

  CLI::App app{"veska: the presentation and the PC it runs on, and a MOD/S3M player", "veska"};
  app.set_version_flag("--version", std::string("veska ") + VESKA_VERSION);
  app.footer(
      "With no command and no capture option the presentation runs in a window with sound.\n"
      "Keys: Esc, Ctrl+C or closing the window quit; Space or Pause pauses; F11 or Alt+Enter\n"
      "toggle fullscreen; F12 or Print Screen save a screenshot (veska-DATE-TIME.png).\n"
      "Exit codes: the program's own (0 done, 1 module load error, 2 file not found,\n"
      "100 read past the end of a file, 203 out of memory, other DOS error numbers),\n"
      "64 for a usage error, 130 when Ctrl+C stops a capture.");
  app.require_subcommand(0, 1);
  app.fallthrough();
  AddMachineOptions(app, p.machine);

  auto addDemoOptions = [&p](CLI::App& a) {
    a.add_option("--data-dir", p.demo.dataDir,
                 "Folder holding veska.dll, veska.ini and veska.wav (default: the bundled ones)")
        ->type_name("PATH")
        ->check(CLI::ExistingDirectory);
    CLI::Option* record =
        a.add_option("--record", p.demo.record,
                     "Capture without a window, faster than real time, to FILE: .mkv (lossless "
                     "FFV1 video + FLAC) or .mp4 (H.264 + AAC)")
            ->type_name("FILE")
            ->check([](const std::string& f) {
              std::string ext = std::filesystem::path(f).extension().string();
              for (auto& c : ext)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
              return ext == ".mkv" || ext == ".mp4" ? "" : "--record needs a .mkv or .mp4 file";
            });
    CLI::Option* wav =
        a.add_option("--wav", p.demo.wav,
                     "Capture the sound alone, without a window, to FILE (.wav or .flac)")
            ->type_name("FILE")
            ->check([](const std::string& f) {
              std::string ext = std::filesystem::path(f).extension().string();
              for (auto& c : ext)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
              return ext == ".wav" || ext == ".flac" ? "" : "--wav needs a .wav or .flac file";
            });
    a.add_option_function<std::vector<std::string>>(
         "--screenshot",
         [&p](const std::vector<std::string>& shots) {
           for (const auto& s : shots) p.demo.screenshots.push_back(ParseScreenshot(s));
         },
         "Write the frame shown at TIME seconds to FILE.png (repeatable; without a window "
         "unless --window)")
        ->type_name("TIME=FILE.png")
        ->allow_extra_args(false);
    a.add_option("--video-fps", p.demo.videoFps,
                 "Video frame rate of --record: N, N.NN or N/D (default: the VGA refresh, "
                 "125875/1796 = 70.086)")
        ->type_name("RATE");
    a.add_option("--scale", p.demo.scale,
                 "Enlarge --record video and screenshots by a whole factor, nearest-neighbour")
        ->check(CLI::Range(1, 8))
        ->capture_default_str();
    a.add_option("--threads", p.demo.threads,
                 "Video encoder threads for --record (default: one a core, at most 12; up to "
                 "four share each lossless encoder, which holds about 10 MB)")
        ->type_name("N")
        ->check(CLI::Range(1, 64));
    a.add_option("--rate", p.demo.audioRate, "Sample rate of captured sound, Hz")
        ->type_name("HZ")
        ->check(CLI::Range(8000, 192000))
        ->capture_default_str();
    CLI::Option* window =
        a.add_flag("--window", p.demo.window,
                   "Open the window even with --screenshot (shots of the frames shown then)");
    window->excludes(record)->excludes(wav);
    a.add_option("--audio-latency", p.demo.audioLatencyMs,
                 "Window: sound device buffer, milliseconds")
        ->type_name("MS")
        ->check(CLI::Range(5, 500))
        ->capture_default_str();
    a.add_flag("--fullscreen", p.demo.fullscreen, "Window: start in fullscreen");
    AddDurationOption(a, "--quit-after", p.demo.quitAfter,
                      "Window: quit once SECONDS of the presentation have played")
        ->excludes(record)
        ->excludes(wav);
  };
  addDemoOptions(app);
  CLI::App* demo = app.add_subcommand("demo", "Run the presentation (the default)");
  addDemoOptions(*demo);

  CLI::App* info = app.add_subcommand("info", "Describe a MOD or S3M module");
  // The presentation's notes do not apply to the module commands; the machine options do.
  info->footer("The emulated PC's options (veska --help) apply here too, e.g. --gus-memory.");
  info->add_option("FILE", p.info.module, "Module file")->required()->check(CLI::ExistingFile);

  CLI::App* render = app.add_subcommand("render", "Render one pass of a module to a file");
  render->footer(
      "The emulated PC's options (veska --help) apply here too, e.g. --gus-memory,\n"
      "--trace-ports, --trace-ticks.");
  render->add_option("FILE", p.render.module, "Module file")->required()->check(CLI::ExistingFile);
  render->add_option("-o,--output", p.render.output, "Output file (.wav or .flac)")
      ->required()
      ->check([](const std::string& f) {
        std::string ext = std::filesystem::path(f).extension().string();
        for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return ext == ".wav" || ext == ".flac" ? "" : "output must be a .wav or .flac file";
      });
  render->add_option("--rate", p.render.rate, "Output sample rate")
      ->check(CLI::Range(8000, 192000))
      ->capture_default_str();
  render->add_flag("--native-rate", p.render.nativeRate, "Keep the card's own output rate");
  render->add_flag("--normalize", p.render.normalize,
                   "Set the level so that the song's peak lies at -1 dBFS (a first pass finds it)");
  render->add_option("--loops", p.render.loops, "Further passes after the first")
      ->check(CLI::Range(0, 1000))
      ->capture_default_str();
  AddDurationOption(*render, "--seconds", p.render.seconds, "Cut the render at this time");
  render->add_option("--timeline", p.render.timeline, "Write one line per row to FILE (.tsv)");
  AddChannelLists(*render, p.render.solo, p.render.mute);

  CLI::App* play = app.add_subcommand("play", "Play a module through the speakers");
  play->footer(
      "Keys: Space pauses, Left and Right go to the previous or next order, q or Ctrl+C quit.\n"
      "The emulated PC's options (veska --help) apply here too, e.g. --gus-memory,\n"
      "--trace-ports, --trace-ticks.");
  play->add_option("FILE", p.play.module, "Module file")->required()->check(CLI::ExistingFile);
  play->add_option("--audio-latency", p.play.audioLatencyMs, "Audio buffer in milliseconds")
      ->check(CLI::Range(5, 500))
      ->capture_default_str();
  AddChannelLists(*play, p.play.solo, p.play.mute);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsage;
  }
  if (*info) p.command = Command::kInfo;
  if (*render) p.command = Command::kRender;
  if (*play) p.command = Command::kPlay;
  return p;
}

}  // namespace host
