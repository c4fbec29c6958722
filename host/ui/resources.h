// Resource tables of the program and of loaded resource modules (tools/rc).
#pragma once

#include <memory>
#include <vector>

#include "host/base/types.h"
#include "host/ui/resource_table.h"

namespace host::ui {

// The table of a module: the program's own (null or the program's handle,
// exported as HostProgramResources) or a loaded module's (HostResources).
// Null when the module has none.
const HostResourceTable* ResourceTable(HINSTANCE instance);
const HostResourceString* FindString(HINSTANCE instance, UINT id);
const HostResourceDialog* FindDialog(HINSTANCE instance, UINT id);
const HostResourceData* FindData(HINSTANCE instance, unsigned type, UINT id);

}  // namespace host::ui
