// Placeholder until the registry lands: the operation cannot be recorded yet.
#include "host/registry/pending.h"

#include "host/base/lasterror.h"

namespace host {

bool AddPendingFileRename(std::u16string_view, std::u16string_view) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
}

}  // namespace host
