// The discovery actions of the install engine: the discovery cabinet put into
// the work folder, and the silent network discovery with its outcome turned
// into an error number and a message.
#include <new>
#include <string>

#include "core/status.h"
#include "discovery/device_discovery.h"
#include "discovery/discovery_library.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "host/base/format.h"
#include "host/fs/files.h"

using namespace engine;

DWORD CCustomActions::ExtractDiscoveryCabinet() {
    const std::u16string cabinet = GetProp(u"SOURCEDIR") + kDiscoveryFolder + u"\\Cab1.cab";
    const std::u16string destination = GetProp(u"TEMPPATH") + kDiscoveryFolder + u"\\";
    // The folder is made once per run; a second call finds it there and is done.
    const DWORD attributes = GetFileAttributesW(destination.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
    if (!CreateDirectoryW(destination.c_str(), nullptr)) return Fail(ErrCreateFolder);
    const INT result = insCmnLib_ != nullptr ? insCmnLib_->ExtractCabinet(cabinet.c_str(), destination.c_str()) : -1;
    if (result < 0) return Fail(ErrFileNotFound);
    return static_cast<DWORD>(result);
}

DWORD CCustomActions::RunSilentDiscovery() {
    DWORD status = 0;
    try {
        if (printerUtil_ == nullptr) return Fail(ErrOutOfMemory);
        // The libraries come from the cabinet; when it cannot be put in place
        // the discovery reports that they did not load.
        ExtractDiscoveryCabinet();
        INT outcome = 0;
        bool portsNotMade = false;  // printers were kept, but none got its port
        {
            CDeviceDiscoveryEx discovery(*printerUtil_);
            outcome = discovery.Execute();
            portsNotMade = discovery.PortsNotMade() > 0;
        }
        if (outcome >= 1) {
            DWORD number = ErrDiscoveryFailed;
            UINT message = 1105;
            if (outcome == 3) {
                number = ErrSilentSettings;
                message = 1106;
            } else if (outcome == 30) {
                message = portsNotMade ? 1116 : 1107;
            } else if (outcome == 40) {
                number = ErrDiscoveryDuplicate;
                message = 159;
            }
            status = Fail(number);
            if (CEngineContext* context = GetEngineContext())
                context->LogError(context->LoadResourceString(message).c_str());
        }
    } catch (...) {
        return Fail(ErrOutOfMemory);
    }
    printerUtil_->NetStartService(u"SPOOLER");
    return status;
}
