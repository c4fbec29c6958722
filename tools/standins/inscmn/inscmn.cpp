// Stand-in for the common installer library InsCmn.dll: a shared object that
// loads like the maker's library and exports its factory. The factory's table
// of functions comes with the spooler installation; until then it offers none.
#include <cstdint>

extern "C" {

// Asked with the table version (256), the factory returns the table of the
// library's functions, or null when it has none for that version.
__attribute__((visibility("default"))) void* InsCmnGetFunctionTable(std::int32_t version) {
    (void)version;
    return nullptr;
}
}
