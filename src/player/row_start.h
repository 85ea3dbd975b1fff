// Row start: the notes, instruments and volumes of each row.
#pragma once

namespace veska {

// Called by PlayerTick on a row's first tick, after BeginRow and before RowEffects.
void StartRow();

}  // namespace veska
