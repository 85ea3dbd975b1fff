/*
 * Builds a module session with a callback that attaches the traces during construction, and lets
 * go of them if the constructor throws.
 */
#include "host/traced_module_session.h"

namespace host {

std::unique_ptr<ModuleSession> OpenTracedModuleSession(const MachineOptions& options,
                                                       const std::filesystem::path& module,
                                                       Traces& traces) {
  try {
    return std::make_unique<ModuleSession>(options, module, /*withCard=*/true,
                                           [&traces](machine::Machine& m) { traces.Attach(m); });
  } catch (...) {
    // The session's machine is gone already.
    traces.Forget();
    // Rethrown as it is, keeping its type.
    throw;
  }
}

}  // namespace host
