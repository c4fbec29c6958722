// The discovery libraries' search description, ZURIZuzidorir.xml, read by
// plain name: the caller has made the libraries' folder the current directory.
// Without the file the defaults hold.
#pragma once

#include <string>

#include "discovery/discovery_library.h"
#include "discovery/discovery_settings.h"
#include "host/base/access.h"
#include "host/base/handles.h"
#include "host/fs/files.h"
#include "printerutil/snmp_message.h"

inline discovery::SearchSettings ReadSearchDescription() {
    std::string text;
    HANDLE file = CreateFileW(kDiscoverySettingsFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        text.assign(65536, '\0');
        DWORD read = 0;
        if (!ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) read = 0;
        CloseHandle(file);
        text.resize(read);
    }
    return discovery::ParseSearchSettings(text, snmp::kDefaultReadCommunity);
}
