// The INF model table of one driver INF: the models the holder keeps by
// numeric id. Only what the holder calls so far.
#pragma once

#include "host/base/types.h"

class CModelTable {
public:
    CModelTable() = default;
    virtual ~CModelTable() = default;
    // Prepares a table that the holder has just created for `id`.
    virtual void Init(UINT id) { id_ = id; }
    // Empties the table before the holder deletes it.
    virtual void Clear() {}
    UINT GetId() const { return id_; }

private:
    UINT id_ = 0;
};
class CModelTableEx : public CModelTable {};
