#include "player/player.h"

namespace veska {

void (*tickObserver)() = nullptr;

}  // namespace veska
