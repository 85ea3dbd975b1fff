/*
 * Builds the tree of commands and options over one ParsedCommandLine, parses argv into it and
 * turns usage errors into messages and an exit code. Options are bound to fields of that
 * structure, so values land there while app.parse runs; rules that span several options are tested
 * afterwards, inside the same try block. Callbacks and later checks report bad input by throwing
 * CLI::ValidationError, which reaches the same handler as the library's own parse errors. That
 * handler prints the error first, then PrintSuggestion adds at most one hint.
 */
#include "host/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string_view>

#include "host/duration_option.h"
#include "host/file_extension.h"
#include "host/man_page.h"
#include "host/voice_mask.h"

namespace host {

namespace {

// The options and callbacks keep references into m, so m must stay alive until parsing is over.
void AddMachineOptions(CLI::App& app, MachineOptions& m) {
  app.add_option("--fps", m.fps, "Frames a second that the emulated CPU draws")
      ->type_name("N")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  // Read by a callback because the port is hexadecimal with or without its prefix: 240 and 0x240
  // both give 0x240.
  app.add_option_function<std::string>(
         "--gus-port",
         [&m](const std::string& text) {
           unsigned value = 0;
           const char* first = text.c_str();
           const char* last = first + text.size();
           // from_chars does not accept a 0x prefix, so it is skipped here. A bare "0x" keeps it:
           // parsing then stops at the x, end differs from last, and the text is refused.
           if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) first += 2;
           auto [end, error] = std::from_chars(first, last, value, 16);
           // The low four bits must be clear, which leaves steps of 16: 0x245 fails on its 5,
           // 0x270 on the upper limit. Comparing end with last refuses trailing characters such as
           // 240h. The range also makes the cast to 16 bits lossless.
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
  // The "!" makes --no-analog store false in the same field, so one bool serves both spellings.
  app.add_flag("--analog,!--no-analog", m.analog,
               "The analog stage of the card's line output after the DAC: AC coupling and an "
               "8 kHz low-pass (on by default)");
  app.add_option("--trace-ports", m.tracePorts, "Write every port access to FILE");
  app.add_option("--trace-ticks", m.traceTicks, "Write the engine state of every tick to FILE");
}

// Both lists go through one local helper. Its callbacks run later, during parsing, so they hold a
// reference to the caller's vector and a copy of the name pointer, which points to a string
// literal.
void AddChannelLists(CLI::App& app, ChannelChoice& choice) {
  auto add = [&app](const char* name, std::vector<int>& channels, const char* description) {
    // Each occurrence takes a single value, so in "--solo 0,1 song.mod" the second word is left to
    // be a module file. Repeating the option passes all its lists to the callback together.
    app.add_option_function<std::vector<std::string>>(
           name,
           [&channels, name](const std::vector<std::string>& lists) {
             for (const auto& list : lists) {
               try {
                 // Channels are appended: "--solo 0 --solo 4-7" gathers both lists, and a channel
                 // named twice may appear twice.
                 for (int ch : ParseChannelList(list)) channels.push_back(ch);
               } catch (const std::invalid_argument& e) {
                 // Rethrown as a CLI error because ParseCommandLine does not catch
                 // std::invalid_argument.
                 throw CLI::ValidationError(std::string(name) + ": " + e.what());
               }
             }
           },
           description)
        ->type_name("CHANNELS")
        ->allow_extra_args(false);
  };
  add("--solo", choice.solo, "Hear only these channels: 0-based numbers and ranges, 0,1,4-7");
  add("--mute", choice.mute, "Silence these channels: 0-based numbers and ranges, 0,1,4-7");
}

void AddStartOrder(CLI::App& app, int& order) {
  app.add_option("--start", order, "Begin at this order position of the song (0-based)")
      ->type_name("ORDER")
      ->check(CLI::Range(0, 255));
}

// A device or pipe (/dev/null, a fifo) takes any name; a file needs .wav or .flac.
bool IsStreamTarget(const std::filesystem::path& path) {
  // /dev/stdout and the like, even where they lead to a plain file.
  if (path == "-" || path.string().rfind("/dev/", 0) == 0) return true;
  // The error_code form does not throw. A path that does not exist gives false, so a new output
  // file has to be recognised by its extension.
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status);
}

// The render options that only make sense together, checked once everything is parsed.
void CheckRenderOptions(RenderOptions& r, const CLI::App& render) {
  // Besides checking, this fills in r.format: on a normal return it always holds a value. Any
  // broken rule throws, and the first one found is the one reported.
  if (r.output && r.outputDir) {
    throw CLI::ValidationError("-o and --output-dir: give one of them");
  }
  if (!r.output && !r.outputDir) {
    throw CLI::ValidationError("render needs -o FILE (one module) or --output-dir DIR");
  }
  if (r.output && r.modules.size() > 1) {
    throw CLI::ValidationError("-o names one file; for " + std::to_string(r.modules.size()) +
                               " modules give --output-dir DIR");
  }
  if (r.timeline && r.modules.size() > 1) {
    throw CLI::ValidationError("--timeline names one file; it takes one module");
  }
  // The rate field has a default, so its value cannot show whether --rate was typed; the option's
  // count can.
  if (r.nativeRate && render.count("--rate") > 0) {
    throw CLI::ValidationError(
        "--native-rate keeps the card's own rate: --rate cannot be used with it");
  }
  if (r.output) {
    const std::string ext = LowerExtension(*r.output);
    // Stays empty for any other extension, which leaves the choice to --format or to the WAV
    // default below.
    const std::optional<AudioFormat> named = ext == ".wav"    ? std::optional(AudioFormat::kWav)
                                             : ext == ".flac" ? std::optional(AudioFormat::kFlac)
                                                              : std::nullopt;
    // A folder given as the output fails when the file is made, as other unwritable paths do.
    if (!named && !IsStreamTarget(*r.output) && !std::filesystem::is_directory(*r.output)) {
      throw CLI::ValidationError(r.output->string() +
                                 ": the output must be a .wav or .flac file, - (standard output) "
                                 "or a device");
    }
    // Only a real contradiction is refused: song.flac with --format wav fails, song.flac with
    // --format flac passes. A named format means ext is not empty, so dropping its dot with
    // substr(1) is valid.
    if (named && r.format && *named != *r.format) {
      throw CLI::ValidationError(r.output->string() + ": the name says " + ext.substr(1) +
                                 " but --format says otherwise");
    }
    // The name decides when --format was not given; a stream such as - has no telling name and
    // gets WAV.
    if (!r.format) r.format = named.value_or(AudioFormat::kWav);
  } else {
    if (!r.format) r.format = AudioFormat::kWav;
    // Two modules of one name would overwrite each other's file.
    for (std::size_t i = 0; i < r.modules.size(); ++i) {
      // Each module is compared with those before it, so every pair is seen once. Only the stems
      // count, since folder and extension do not reach the output name: a/song.mod and b/song.s3m
      // would both become song.wav.
      for (std::size_t j = 0; j < i; ++j) {
        if (r.modules[i].stem() == r.modules[j].stem()) {
          throw CLI::ValidationError(r.modules[j].string() + " and " + r.modules[i].string() +
                                     " would both be written as " + r.modules[i].stem().string() +
                                     " in --output-dir");
        }
      }
    }
  }
}

Screenshot ParseScreenshot(const std::string& text) {
  const auto eq = text.find('=');
  // Refuses text with no '=', with nothing before it (no time) or with nothing after it (no file).
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
    throw CLI::ValidationError("--screenshot", "expects TIME=FILE.png, e.g. 12.5=shot.png");
  }
  Screenshot shot;
  try {
    shot.seconds =
        ParseDuration(std::string_view(text).substr(0, eq), "--screenshot TIME", kDurationFromZero);
  } catch (const std::invalid_argument& e) {
    // ParseDuration's message already names the option and the allowed range; only the example is
    // added.
    throw CLI::ValidationError(std::string(e.what()) + ", e.g. 12.5=shot.png");
  }
  shot.path = text.substr(eq + 1);
  if (LowerExtension(shot.path) != ".png") {
    throw CLI::ValidationError("--screenshot", shot.path.string() +
                                                   ": screenshots are written as PNG only, to a "
                                                   "name ending in .png");
  }
  return shot;
}

// Edits (insertions, deletions, substitutions) from one word to the other.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the distance table is enough: after round i, row[j] is the distance from the first
  // i characters of a to the first j of b. It starts as the cost of building b's prefixes from
  // nothing, 0, 1, 2 and so on.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous round's row[j - 1], which the inner loop overwrites before it is needed
    // for the substitution.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The three candidates are a deletion, an insertion, and a substitution that is free when
      // the characters match. "rendr" to "render" costs 1; swapped letters cost 2, as in "paly" to
      // "play".
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known word nearest to word, when it is near enough to be what was meant.
std::optional<std::string> Nearest(std::string_view word, const std::vector<std::string>& known) {
  std::optional<std::string> best;
  // A third of the word's length, held between 1 and 2: "rendr" (5 letters) may differ by 1, a
  // word of 6 or more by 2. Short words would otherwise match almost anything.
  std::size_t bestDistance = std::max<std::size_t>(1, std::min<std::size_t>(2, word.size() / 3));
  for (const auto& candidate : known) {
    const std::size_t d = EditDistance(word, candidate);
    // An exact match means the word is not misspelled, so there is no suggestion, even if a near
    // candidate came earlier in the list.
    if (d == 0) return std::nullopt;
    // The first candidate may sit right at the limit; later ones must be strictly nearer, so on a
    // tie the earlier one stays.
    if (d <= bestDistance && (!best || d < bestDistance)) {
      best = candidate;
      bestDistance = d;
    }
  }
  return best;
}

// The option is passed with its dashes, while CLI11 stores long names without them, hence the
// prefix added for the comparison.
bool HasLongOption(const CLI::App& app, std::string_view option) {
  for (const CLI::Option* o : app.get_options()) {
    for (const auto& name : o->get_lnames()) {
      if (option == "--" + name) return true;
    }
  }
  return false;
}

// After a usage error: "did you mean render?" for a mistyped command or option, and the
// command an option belongs to when it was given to another one.
void PrintSuggestion(const CLI::App& app, int argc, char** argv) {
  std::vector<std::string> commands;
  std::vector<std::string> options;
  // Stays null when the parse met no command; the loop below then treats bare words as possible
  // commands.
  const CLI::App* given = nullptr;
  auto addOptions = [&options](const CLI::App& a) {
    for (const CLI::Option* option : a.get_options()) {
      for (const auto& name : option->get_lnames()) options.push_back("--" + name);
    }
  };
  addOptions(app);
  // The filter that accepts everything lists all commands; without a filter CLI11 returns only
  // those that were parsed.
  const auto subcommands = app.get_subcommands([](const CLI::App*) { return true; });
  for (const CLI::App* sub : subcommands) {
    commands.push_back(sub->get_name());
    if (sub->parsed()) given = sub;
    addOptions(*sub);
  }
  // Walks the words as typed and stops at the first that yields a hint, so one error never brings
  // a string of guesses.
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // Cuts off an attached value: --rate=48000 is looked up as --rate. Without an '=' the whole
    // word is kept.
    const std::string_view option = word.substr(0, word.find('='));
    // app is searched too, because its options are also accepted after a command. For "info --solo
    // 1" neither info nor app has --solo but render does, so the hint names render.
    if (given != nullptr && word.starts_with("--") && !HasLongOption(*given, option) &&
        !HasLongOption(app, option)) {
      for (const CLI::App* sub : subcommands) {
        if (sub != given && HasLongOption(*sub, option)) {
          std::fprintf(stderr, "veska: %.*s is an option of %s, not of %s\n",
                       static_cast<int>(option.size()), option.data(), sub->get_name().c_str(),
                       given->get_name().c_str());
          return;
        }
      }
    }
    std::optional<std::string> meant;
    if (word.starts_with("--")) {
      meant = Nearest(option, options);
    } else if (given == nullptr && !word.starts_with("-")) {
      // Once a command is known, a bare word is more likely a file name or an option's value, so
      // it is not compared with the commands.
      meant = Nearest(word, commands);
    }
    if (meant) {
      std::fprintf(stderr, "veska: %.*s: did you mean %s?\n", static_cast<int>(word.size()),
                   word.data(), meant->c_str());
      return;
    }
  }
}

}  // namespace

std::variant<ParsedCommandLine, int> ParseCommandLine(int argc, char** argv) {
  // Declared before app, and so destroyed after it, because the options and callbacks refer to its
  // fields.
  ParsedCommandLine p;

  CLI::App app{"veska: the presentation and the PC it runs on, and a MOD/S3M player", "veska"};
  app.set_version_flag("--version", std::string("veska ") + VESKA_VERSION);
  app.footer(
      "With no command and no capture option the presentation runs in a window with sound.\n"
      "Keys: Esc, Ctrl+C or closing the window quit; Space or Pause pauses; F11 or Alt+Enter\n"
      "toggle fullscreen; F12 or Print Screen save a screenshot (veska-DATE-TIME.png).\n"
      "Exit codes: the program's own (0 done, 1 module load error, 2 file not found,\n"
      "100 read past the end of a file, 203 out of memory, other DOS error numbers),\n"
      "64 for a usage error; 130, 143 or 129 when SIGINT (Ctrl+C), SIGTERM or SIGHUP stops a\n"
      "capture or a render (the files are finished); 1 when a capture fails (no file is left).");
  // No command at all is allowed and leaves p.command at its default, kDemo.
  app.require_subcommand(0, 1);
  // Lets an option that a command does not know be looked up in app, so --gus-memory works after
  // render. Subcommands inherit this setting when they are created, so it has to come before
  // add_subcommand.
  app.fallthrough();
  AddMachineOptions(app, p.machine);

  // Called twice, for app and for the demo command, so that the presentation takes its options
  // with or without the word demo. Both sets write to the same fields of p.demo.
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
              // A CLI11 check returns its error message; an empty string means that the value is
              // accepted.
              return IsVideoFileName(f) ? "" : "--record needs a .mkv or .mp4 file";
            });
    CLI::Option* wav =
        a.add_option("--wav", p.demo.wav,
                     "Capture the sound alone, without a window, to FILE (.wav or .flac)")
            ->type_name("FILE")
            ->check([](const std::string& f) {
              return IsAudioFileName(f) ? "" : "--wav needs a .wav or .flac file";
            });
    // Each use adds one screenshot to the list, and a single value per use keeps the next word
    // from being taken as another.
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
    a.add_option(
         "--threads", p.demo.threads,
         "Lossless video encoders for --record, a thread each (default: one a core, at most 8); "
         "the file is the same whatever the number, and H.264 always uses its own four")
        ->type_name("N")
        ->check(CLI::Range(1, 64));
    a.add_option("--rate", p.demo.audioRate, "Sample rate of captured sound, Hz")
        ->type_name("HZ")
        ->check(CLI::Range(8000, 192000))
        ->capture_default_str();
    CLI::Option* window =
        a.add_flag("--window", p.demo.window,
                   "Open the window even with --screenshot (shots of the frames shown then)");
    // --record and --wav capture without a window, so they cannot be joined with it; --screenshot
    // can.
    window->excludes(record)->excludes(wav);
    a.add_option("--audio-latency", p.demo.audioLatencyMs,
                 "Window: sound device buffer, milliseconds")
        ->type_name("MS")
        ->check(CLI::Range(5, 500))
        ->capture_default_str();
    a.add_flag("--fullscreen", p.demo.fullscreen, "Window: start in fullscreen");
    AddDurationOption(a, "--start", p.demo.start,
                      "Capture or show the presentation from this moment on (it runs from its "
                      "beginning, unseen, up to there)",
                      kDurationFromZero);
    CLI::Option* seconds =
        AddDurationOption(a, "--seconds", p.demo.seconds,
                          "Capture or show this many seconds from --start, then stop");
    // Writes the same field as --seconds, so the two exclude each other; otherwise one would
    // silently replace the other.
    CLI::Option* quitAfter =
        AddDurationOption(a, "--quit-after", p.demo.seconds, "The same as --seconds")
            ->excludes(seconds);
    // An end and a length are two ways to set the same limit, so only one may be given. That it
    // lies after --start is checked once parsing is done.
    AddDurationOption(a, "--end", p.demo.end,
                      "Capture or show up to this moment of the presentation, then stop")
        ->excludes(seconds)
        ->excludes(quitAfter);
  };
  // The presentation's own options, which the module commands (falling through) must refuse.
  const std::size_t machineOptionCount = app.get_options().size();
  addDemoOptions(app);
  std::vector<CLI::Option*> demoOnly = app.get_options();
  demoOnly.erase(demoOnly.begin(),
                 demoOnly.begin() + static_cast<std::ptrdiff_t>(machineOptionCount));
  CLI::App* demo = app.add_subcommand("demo", "Run the presentation (the default)");
  addDemoOptions(*demo);

  CLI::App* info = app.add_subcommand("info", "Describe MOD or S3M modules");
  // The presentation's notes do not apply to the module commands; the machine options do.
  info->footer("The emulated PC's options (veska --help) apply here too, e.g. --gus-memory.");
  // A positional argument, since its name has no dashes; at least one file is required.
  info->add_option("FILE", p.info.modules, "Module files")->required()->type_name("");
  info->add_flag("--json", p.info.json, "One JSON object a file, one a line, instead of text");

  CLI::App* render = app.add_subcommand("render", "Render one pass of each module to a file");
  render->footer(
      "The emulated PC's options (veska --help) apply here too, e.g. --gus-memory,\n"
      "--trace-ports, --trace-ticks.");
  render->add_option("FILE", p.render.modules, "Module files")->required()->type_name("");
  render
      ->add_option("-o,--output", p.render.output,
                   "Output file: .wav or .flac, - for standard output, or a device")
      ->type_name("FILE");
  render
      ->add_option("--output-dir", p.render.outputDir,
                   "Write each module to DIR/NAME.wav (or .flac with --format flac)")
      ->type_name("DIR");
  render
      ->add_option_function<std::string>(
          "--format",
          [&p](const std::string& text) {
            std::string name = text;
            // The cast to unsigned char matters: std::tolower is undefined for negative values,
            // which a plain char can hold for bytes beyond ASCII.
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name != "wav" && name != "flac") {
              throw CLI::ValidationError("--format: '" + text +
                                         "' is not a format: give wav or flac");
            }
            // Left unset when the option is absent, which is how CheckRenderOptions knows to go by
            // the output's name.
            p.render.format = name == "flac" ? AudioFormat::kFlac : AudioFormat::kWav;
          },
          "wav or flac (default: from the output's name)")
      ->type_name("FORMAT");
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
  // A fade must be longer than 0 and at most 60 seconds.
  AddDurationOption(*render, "--fade", p.render.fade,
                    "Fade out over the last SECONDS before the cut or the end of the last pass",
                    DurationRange{0, false, 60});
  AddStartOrder(*render, p.render.startOrder);
  render->add_option("--timeline", p.render.timeline, "Write one line per row to FILE (.tsv)")
      ->type_name("FILE");
  AddChannelLists(*render, p.render.channels);

  CLI::App* play = app.add_subcommand("play", "Play modules through the speakers");
  play->footer(
      "Keys: Space pause, Left/Right previous/next order, Up/Down 10 s back/on, + and - volume,\n"
      "1..9 and 0 toggle channels 1..10, n/p next/previous file, h or ? help, q or Esc quit.\n"
      "The emulated PC's options (veska --help) apply here too, e.g. --gus-memory,\n"
      "--trace-ports, --trace-ticks.");
  play->add_option("FILE", p.play.modules, "Module files, played in turn")
      ->required()
      ->type_name("");
  play->add_option("--audio-latency", p.play.audioLatencyMs, "Audio buffer in milliseconds")
      ->check(CLI::Range(5, 500))
      ->capture_default_str();
  AddStartOrder(*play, p.play.startOrder);
  AddChannelLists(*play, p.play.channels);

  // Comes after the whole tree is built, because the sections are written from app, and before
  // parsing, because this argument is not one of its options. It counts only as the sole argument.
  if (argc == 2 && std::string_view(argv[1]) == kManPageSectionsArgument) {
    WriteManPageSections(app, std::cout);
    return 0;
  }
  try {
    app.parse(argc, argv);
    // A missing --start counts as 0. An equal end is refused as well: --start 10 --end 10 would
    // capture nothing.
    if (p.demo.end && *p.demo.end <= p.demo.start.value_or(0)) {
      throw CLI::ValidationError("--end", "must lie after --start");
    }
    // An App converts to true when it was parsed. At most one command is allowed, so at most one
    // of these assignments takes effect.
    if (*info) p.command = Command::kInfo;
    if (*render) p.command = Command::kRender;
    if (*play) p.command = Command::kPlay;
    if (p.command != Command::kDemo) {
      const std::string name = (*info) ? "info" : (*render) ? "render" : "play";
      // Fall-through lets "render --record a.mkv song.mod" parse, so such options are refused here
      // by their count. The pointers are app's own options: render's separate --rate does not
      // count, but a --rate typed before the word render does.
      for (const CLI::Option* option : demoOnly) {
        if (option->count() > 0) {
          throw CLI::ValidationError(option->get_name() + " is an option of the presentation; " +
                                     name + " does not take it");
        }
      }
      if (!p.machine.gusPresent) {
        throw CLI::ValidationError("--no-gus: " + name + " plays through the sound card");
      }
    }
    // Must stay inside the try block, since it reports through CLI::ValidationError.
    if (*render) CheckRenderOptions(p.render, *render);
  } catch (const CLI::CallForHelp& e) {
    // Help and version requests are exceptions derived from CLI::ParseError, so their handlers
    // must stand before the general one, or they would end as usage errors. app.exit prints the
    // text and returns the code, 0.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Prints the error; the library's own exit code is dropped in favour of kExitUsage.
    app.exit(e);
    PrintSuggestion(app, argc, argv);
    return kExitUsage;
  }
  return p;
}

}  // namespace host
