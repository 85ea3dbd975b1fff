// The console keeps code page 437 bytes exactly; the host converts them for a terminal.
#include "machine/console.h"

#include <gtest/gtest.h>

namespace {

TEST(Console, KeepsTheBytesExactly) {
  machine::Console console;
  std::string heard;
  // The listener appends every piece it is given, so the final comparison shows that nothing is
  // skipped, repeated or reordered.
  console.SetListener([&heard](std::string_view b) { heard.append(b); });
  const std::string text = "\xED veska \xB0\xDB\x01\x80";
  console.Write(text);
  console.LineEnd();
  console.LineEnd();
  EXPECT_EQ(console.Bytes(), text + "\r\n\r\n");
  // Where char is signed, 0xED would compare as -19 without the cast.
  EXPECT_EQ(static_cast<uint8_t>(console.Bytes()[0]), 0xED);
  EXPECT_EQ(heard, console.Bytes());
}

TEST(Console, ConvertsCodePage437ToUtf8) {
  EXPECT_EQ(machine::Cp437ToUtf8("\xED"), "\u03C6");
  // ASCII and line ends stay single bytes.
  EXPECT_EQ(machine::Cp437ToUtf8("A\r\n"), "A\r\n");
  EXPECT_EQ(machine::Cp437ToUtf8("\x80\x9B\xB0\xC4\xDB\xE1\xFE\xFF"),
            "\u00C7\u00A2\u2591\u2500\u2588\u00DF\u25A0\u00A0");
}

}  // namespace
