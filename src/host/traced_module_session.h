// A module session that the traces follow from its first port access, the load included.
#pragma once
#include <filesystem>
#include <memory>

#include "host/module_session.h"
#include "host/options.h"
#include "host/traces.h"

namespace host {

// Throws ModuleError like the session itself; the traces are then let go of cleanly. Detach
// the traces before the session goes.
std::unique_ptr<ModuleSession> OpenTracedModuleSession(const MachineOptions& options,
                                                       const std::filesystem::path& module,
                                                       Traces& traces);

}  // namespace host
