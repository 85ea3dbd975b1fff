// On the page the presentation's own files are served beside the program (build/web/) and
// written into its DOS directory by the page's script, so none are built in.
#include "host/bundled_files.h"

namespace host {

std::span<const machine::MemoryFile> BundledFiles() {
  return {};
}

}  // namespace host
