// Interim save-file operations of the property store, used while the start-up
// sources wait for the host areas they call: the store keeps no save file.
#include "core/property_store.h"

void CPropertyStore::InitPropertyFilePath() {}
DWORD CPropertyStore::DeletePropertyFile() { return 0; }
DWORD CPropertyStore::SaveToFile() { return 0; }
DWORD CPropertyStore::LoadFromFile() { return 0; }
