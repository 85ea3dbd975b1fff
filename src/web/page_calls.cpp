/*
 * Carries frames, sound, console text and the end of a run from C++ to the page object, and brings
 * back queue lengths, pause and stop requests and the browser's time. Pixels and samples cross as
 * views of the module's memory, not copies, so the page must copy what it keeps before the call
 * returns.
 */
#include "web/page_calls.h"

#include <emscripten.h>

// The page object is handed in when the module is created (createVeska({page: ...})).
EM_JS(void, veska_page_frame, (const uint8_t* rgba, int width, int height, double audioFrame), {
  Module.page.frame(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, audioFrame);
});
// HEAP16 is indexed in 16-bit elements, so the byte address is halved; a frame is two elements.
// Address 4096 with 100 frames gives elements 2048 to 2247.
EM_JS(void, veska_page_audio, (const int16_t* frames, int count, int rate),
      { Module.page.audio(HEAP16.subarray(frames >> 1, (frames >> 1) + count * 2), rate); });
// The length bounds the read, so the text needs no terminating zero.
EM_JS(void, veska_page_console, (const char* text, int length),
      { Module.page.console(UTF8ToString(text, length)); });
EM_JS(double, veska_page_audio_ahead, (), { return Module.page.audioAhead(); });
EM_JS(double, veska_page_audio_wanted, (), { return Module.page.audioWanted(); });
EM_JS(double, veska_page_now, (), { return performance.now(); });
// Packs both answers into one crossing: 1 is paused, 2 is stop, 3 is both.
EM_JS(int, veska_page_control, (),
      { return (Module.page.paused() ? 1 : 0) | (Module.page.stopRequested() ? 2 : 0); });
EM_JS(void, veska_page_presentation_ended,
      (int exitCode, int stopped, double virtualSeconds, double wallMs),
      { Module.page.presentationEnded(exitCode, stopped != 0, virtualSeconds, wallMs); });

namespace web {

void PageFrame(const uint8_t* rgba, int width, int height, double audioFrame) {
  veska_page_frame(rgba, width, height, audioFrame);
}

void PageAudio(const int16_t* frames, std::size_t count, double rateHz) {
  veska_page_audio(frames, static_cast<int>(count), rateHz);
}

void PageConsole(const char* text, std::size_t length) {
  veska_page_console(text, static_cast<int>(length));
}

double PageAudioAhead() {
  return veska_page_audio_ahead();
}

double PageAudioWanted() {
  return veska_page_audio_wanted();
}

double PageNow() {
  return veska_page_now();
}

PageControl PageControlNow() {
  const int bits = veska_page_control();
  return PageControl{(bits & 1) != 0, (bits & 2) != 0};
}

void PagePresentationEnded(int exitCode, bool stopped, double virtualSeconds, double wallMs) {
  veska_page_presentation_ended(exitCode, stopped ? 1 : 0, virtualSeconds, wallMs);
}

}  // namespace web
