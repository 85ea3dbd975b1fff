/*
 * Collects the program's output under one lock and hands each piece on to an optional listener,
 * both as raw code page 437 bytes, while the UTF-8 conversion is a separate step that touches no
 * console state.
 */
#include "machine/console.h"

#include <cstdint>

namespace machine {

void Console::Write(std::string_view bytes) {
  // The listener is copied under the lock and called after its release, so it may itself call
  // Bytes or SetListener without deadlocking. One replaced in the meantime can still receive this
  // write.
  std::function<void(std::string_view)> listener;
  {
    std::lock_guard lock(lock_);
    bytes_.append(bytes);
    listener = listener_;
  }
  if (listener) listener(bytes);
}

void Console::LineEnd() {
  Write("\r\n");
}

std::string Console::Bytes() const {
  std::lock_guard lock(lock_);
  return bytes_;
}

void Console::SetListener(std::function<void(std::string_view)> listener) {
  std::lock_guard lock(lock_);
  listener_ = std::move(listener);
}

namespace {

// Code page 437, bytes 0x80..0xFF.
constexpr char16_t kUpperHalf[128] = {
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç',     u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä',
    u'Å', u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û',     u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥',
    u'₧', u'ƒ', u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ',     u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼',
    u'¡', u'«', u'»', u'░', u'▒', u'▓', u'│', u'┤',     u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗',
    u'╝', u'╜', u'╛', u'┐', u'└', u'┴', u'┬', u'├',     u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩',
    u'╦', u'╠', u'═', u'╬', u'╧', u'╨', u'╤', u'╥',     u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘',
    u'┌', u'█', u'▄', u'▌', u'▐', u'▀', u'α', u'ß',     u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ',
    u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩', u'≡',     u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈',
    u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u'\u00A0'};

// Three bytes are the longest form needed, as the table holds 16-bit units. Byte 0xC4 maps to
// U+2500 and comes out as E2 94 80.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    // Plain char may be signed: without this cast, bytes from 0x80 up could compare as negative
    // and miss the table.
    const auto b = static_cast<uint8_t>(ch);
    AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kUpperHalf[b - 0x80]});
  }
  return out;
}

}  // namespace machine
