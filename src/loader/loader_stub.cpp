// Placeholder until the loaders land; their owner deletes this file.
#include "loader/load_module.h"
#include "loader/pattern_store.h"

namespace veska {

uint16_t loadError;
PatternStore patternStore;

void InstallDefaultPatternStore() {}
void LoadModule(const char*) {
  loadError = 1;
}

}  // namespace veska
