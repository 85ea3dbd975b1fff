// The program's entry point: the presentation with its phase script. Returns only through
// platform::Exit.
#pragma once

namespace veska {

[[noreturn]] void PresentationMain();

}  // namespace veska
