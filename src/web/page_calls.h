// What the C++ side of the page tells the page's script and asks of it. The script provides
// these as the module's `page` object (web/veska-page.js).
#pragma once
#include <cstddef>
#include <cstdint>

namespace web {

// A finished frame as 8-bit RGBA, shown when the sound up to audioFrame has been heard.
void PageFrame(const uint8_t* rgba, int width, int height, double audioFrame);
// Card output for the speakers: interleaved stereo at rateHz.
void PageAudio(const int16_t* frames, std::size_t count, double rateHz);
// Text the program writes to its console, as UTF-8.
void PageConsole(const char* text, std::size_t length);
// Card frames handed to the speakers and not yet heard, and how many the page wants queued
// (more while it is hidden and the browser gives it fewer turns).
double PageAudioAhead();
double PageAudioWanted();
// Wall time in milliseconds.
double PageNow();

// What the page asks of a running presentation.
struct PageControl {
  bool paused = false;
  bool stop = false;
};
PageControl PageControlNow();

// The presentation's run is over.
void PagePresentationEnded(int exitCode, bool stopped, double virtualSeconds, double wallMs);

}  // namespace web
