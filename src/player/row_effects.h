// The once-per-row effect pass, on a row's first tick after row start.
#pragma once

namespace veska {

void RowEffects();

}  // namespace veska
