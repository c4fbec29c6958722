// The component: callers that hold the generic class reach the product
// class's overrides, and the component's life (members, the model-list cache)
// is sound.
#include <gtest/gtest.h>

#include <memory>

#include "tests/printerutil/printer_util_fixture.h"

namespace component_test {

using namespace putest;

class ComponentTest : public PrinterUtilTest {};

// The product's printer-name check refuses an empty name; the generic body it
// replaces answers 0.
TEST_F(ComponentTest, CallsThroughTheGenericClassReachTheProductsOverride) {
    std::unique_ptr<CPrinterUtil> util = std::make_unique<CPrinterUtilEx>();
    Set(u"PrinterName", u"");
    EXPECT_EQ(util->ValidatePrinterName(1), 0x0101002Au);
}

TEST_F(ComponentTest, NewComponentHasNoOwnerAndNoQueryResult) {
    CPrinterUtilEx util;
    EXPECT_EQ(util.GetOwner(), nullptr);
    EXPECT_EQ(util.GetLastQueryResult(), 0u);
    util.SetLastQueryResult(0x80010014u);
    EXPECT_EQ(util.GetLastQueryResult(), 0x80010014u);
    int owner = 0;
    CPrinterUtil generic(&owner);
    EXPECT_EQ(generic.GetOwner(), &owner);
}

// A cached model list that counts its deletions.
class CountedEntry : public CModelListCacheEntry {
public:
    explicit CountedEntry(int& deleted) : deleted_(deleted) {}
    ~CountedEntry() override { ++deleted_; }

private:
    int& deleted_;
};

class CachingUtil : public CPrinterUtilEx {
public:
    void Cache(const char16_t* name, CModelListCacheEntry* entry) { modelListCache_[CString(name)] = entry; }
};

TEST_F(ComponentTest, DestructionDeletesEveryCachedModelListOnce) {
    int deleted = 0;
    {
        std::unique_ptr<CPrinterUtil> util = std::make_unique<CachingUtil>();
        auto* caching = static_cast<CachingUtil*>(util.get());
        caching->Cache(u"Ordal A", new CountedEntry(deleted));
        caching->Cache(u"Ordal B", new CountedEntry(deleted));
        caching->Cache(u"Ordal C", nullptr);
    }
    EXPECT_EQ(deleted, 2);
    { CPrinterUtilEx unused; }  // nothing cached: nothing to delete
    EXPECT_EQ(deleted, 2);
}

// An override of the product class is reached also when another operation calls it.
class OverridingUtil : public CPrinterUtilEx {
public:
    INT IsModelInDriverSet(LPCWSTR, INT, INT) override { return 1; }
};

TEST_F(ComponentTest, OverridesAreReachedFromTheComponentsOwnOperations) {
    OverridingUtil util;
    CPrinterUtil& base = util;
    EXPECT_EQ(base.GetModelEnvironmentMask(u"M", 0x1F), 0x1Fu);
    EXPECT_EQ(base.IsModelAvailableForEnvironment(u"M", 8), 1);
}

}  // namespace component_test
