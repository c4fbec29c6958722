// The save file's operations of the property store. Until the file functions of
// the host are in, the store keeps no save file.
#include "core/property_store.h"

void CPropertyStore::InitPropertyFilePath() {}
DWORD CPropertyStore::DeletePropertyFile() { return 0; }
DWORD CPropertyStore::SaveToFile() { return 0; }
DWORD CPropertyStore::LoadFromFile() { return 0; }
