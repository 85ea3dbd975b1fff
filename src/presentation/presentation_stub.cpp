// Placeholder until the presentation lands; its owner deletes this file.
#include "platform/exit.h"
#include "presentation/presentation.h"

namespace veska {

void PresentationMain() {
  platform::Exit(0);
}

}  // namespace veska
