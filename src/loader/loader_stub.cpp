// Placeholder until the loaders land; their owner deletes this file.
#include "loader/load_mod.h"
#include "loader/load_module.h"
#include "loader/load_s3m.h"

namespace veska {

void LoadS3m(const char*) {
  loadError = 1;
}
void LoadMod(const char*) {
  loadError = 1;
}

}  // namespace veska
