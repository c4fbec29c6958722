// What the earlier version of the program kept below the maker's key, where
// no installation keeps anything now: the record of the files it placed
// (HKLM\SOFTWARE\Ordal\<product>\PlacedFiles) goes, with its product's key
// when that is left empty; its record of the moves for the restart is moved
// into the file the installation keeps them in (restart_moves.h).
#pragma once

namespace earlierrecords {

void Remove();

}  // namespace earlierrecords
