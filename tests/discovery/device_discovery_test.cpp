// The silent discovery's lists and filters, its run without lists or
// libraries, and the callbacks' records.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/discovery/discovery_fixture.h"

namespace device_discovery_test {

using namespace disctest;

// One row of the filter table: the PDL_TYPE value, the model and address lines written to the
// silent settings file, the found record's address, model and type, and the verdict
// PassesDeviceFilter must give; `what` is both the label and the failure message.
struct FilterCase {
    const char* what;
    const char16_t* pdl;
    std::vector<std::string> models, addresses;
    const char16_t* address;
    const char16_t* model;
    const char16_t* type;
    bool passes;
};

// Makes gtest print only the case label for a failing parameter instead of the struct's raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.what; }

class FilterTest : public DiscoveryTest, public ::testing::WithParamInterface<FilterCase> {};

// The lists are read from the settings file only by ReadModelFilter and ReadAddressFilter, so both
// must run after PDL_TYPE and the file are set and before PassesDeviceFilter is asked.
TEST_P(FilterTest, DeviceFilterKeepsWhatTheListsName) {
    const FilterCase& c = GetParam();
    Set(u"PDL_TYPE", c.pdl);
    WriteSilentIni(c.models, c.addresses);
    CDeviceDiscoveryEx discovery(util_);
    discovery.ReadModelFilter();
    discovery.ReadAddressFilter();
    EXPECT_EQ(discovery.PassesDeviceFilter(*Record(c.address, c.model, c.type)), c.passes) << c.what;
}

// The model name that the model-list cases list or leave out; cases that only test addresses use
// it as a neutral model.
const char16_t kPcl6[] = u"Ordal LP 1200 PCL6";

INSTANTIATE_TEST_SUITE_P(
    Lists, FilterTest,
    ::testing::Values(
        FilterCase{"PCL, no lists: every printer", u"PCL", {}, {}, u"10.1.2.3", u"Anything", u"", true},
        FilterCase{"PCL, model listed", u"PCL", {"Ordal LP 1200 PCL6"}, {}, u"10.1.2.3", kPcl6, u"", true},
        FilterCase{"PCL, models compare case", u"PCL", {"ordal lp 1200 pcl6"}, {}, u"10.1.2.3", kPcl6, u"", false},
        FilterCase{"PCL, model lines trimmed", u"PS", {"   Ordal LP 1200 PCL6\t"}, {}, u"10.1.2.3", kPcl6, u"", true},
        FilterCase{"PCL, a line name=value is one entry", u"PCL", {"Ordal=1"}, {}, u"10.1.2.3", u"Ordal=1", u"", true},
        FilterCase{"PCL, model by device type", u"PCL", {"LP-TYPE"}, {}, u"10.1.2.3", kPcl6, u"LP-TYPE", true},
        FilterCase{"PCL, reversed range inside", u"PCL", {}, {"10.0.0.9/10.0.0.2"}, u"10.0.0.5", kPcl6, u"", true},
        FilterCase{"PCL, reversed range outside", u"PCL", {}, {"10.0.0.9/10.0.0.2"}, u"10.0.0.10", kPcl6, u"", false},
        FilterCase{"PCL, range across a byte", u"PCL", {}, {"10.0.0.250/10.0.1.3"}, u"10.0.1.1", kPcl6, u"", true},
        FilterCase{"PCL, comment line ignored", u"PCL", {}, {"; 10.0.0.5", "10.0.0.7"}, u"10.0.0.5", kPcl6, u"", false},
        FilterCase{"PCL, leading zeros are decimal", u"PCL", {}, {"010.000.000.010"}, u"10.0.0.10", kPcl6, u"", true},
        FilterCase{"PCL, device with leading zeros", u"PCL", {}, {"10.0.0.8"}, u"10.0.0.008", kPcl6, u"", true},
        FilterCase{"PCL, part over 255 matches nothing", u"PCL", {}, {"10.0.0.1/10.0.0.256"}, u"10.0.0.5", kPcl6, u"",
                   false},
        FilterCase{"PCL, address listed but model not", u"PCL", {"Other"}, {"10.0.0.5"}, u"10.0.0.5", kPcl6, u"", false},
        FilterCase{"colon form equal in another spelling", u"PCL", {}, {"fe80::1"}, u"FE80:0:1", kPcl6, u"", true},
        FilterCase{"colon range reversed", u"PCL", {}, {"fe80::9-fe80::2"}, u"fe80::5", kPcl6, u"", true},
        FilterCase{"colon range outside", u"PCL", {}, {"fe80::9-fe80::2"}, u"fe80::a", kPcl6, u"", false},
        FilterCase{"IPv4 entries never match a colon form", u"PCL", {}, {"10.0.0.5"}, u"fe80::5", kPcl6, u"", false},
        FilterCase{"MERA4, model list against the type", u"MERA4", {"LP-M4"}, {}, u"10.0.0.5", u"X", u"LP-M4", true},
        FilterCase{"MERA4, model name does not count", u"MERA4", {"LP-M4"}, {}, u"10.0.0.5", u"LP-M4", u"X", false},
        FilterCase{"MERA4, empty lists keep nothing", u"MERA4", {}, {}, u"10.0.0.5", kPcl6, u"", false},
        FilterCase{"MERA4, address alone is enough", u"MERA4", {"LP-M4"}, {"10.0.0.5"}, u"10.0.0.5", u"X", u"Y",
                   true},
        // An IPv4-mapped entry is the IPv4 address it maps (the found addresses are plain).
        FilterCase{"IPv4-mapped entry", u"PCL", {}, {"::ffff:10.0.0.5"}, u"10.0.0.5", kPcl6, u"", true},
        FilterCase{"IPv4-mapped entry in hex", u"PCL", {}, {"::FFFF:a00:5"}, u"10.0.0.5", kPcl6, u"", true},
        FilterCase{"IPv4-mapped range", u"PCL", {}, {"::ffff:10.0.0.9-::ffff:10.0.0.2"}, u"10.0.0.5", kPcl6, u"", true},
        FilterCase{"IPv4-mapped range outside", u"PCL", {}, {"::ffff:10.0.0.9-::ffff:10.0.0.2"}, u"10.0.0.10", kPcl6,
                   u"", false}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return "Case" + std::to_string(info.index); });

// With neither section in the file, Execute answers 3 and the state stays 0.
TEST_F(DiscoveryTest, WithoutEitherListTheRunLoadsNoLibraryAndAnswers3) {
    WriteSilentIni({}, {}, false);
    CDeviceDiscoveryEx discovery(util_);
    EXPECT_EQ(discovery.Execute(), 3);
    EXPECT_EQ(discovery.State(), 0);
}

// Run before initialisation answers 2, CreatePorts before any discovery answers 3, and Execute
// answers 1 because no library is in TEMPPATH\DDI\. The braces destroy this object before the next
// one is built.
TEST_F(DiscoveryTest, MissingLibrariesAnswer1AndTheLifecycleIsChecked) {
    WriteSilentIni({"Ordal LP 1200 PCL6"}, {});
    {
        CDeviceDiscoveryEx discovery(util_);
        EXPECT_EQ(discovery.Run(), 2);        // not initialised
        EXPECT_EQ(discovery.CreatePorts(), 3);  // no discovery ran
        EXPECT_EQ(discovery.Execute(), 1);    // TEMPPATH\DDI\ holds no library
    }
    CDeviceDiscoveryEx discovery(util_);
    // With the state forced to 1, Init answers 2 and does not initialise again.
    discovery.SetState(1);
    EXPECT_EQ(discovery.Init(), 2);
}

// A device as the library describes it: texts filling their fields without a
// terminating zero must be read within the fields.
HovaDeviceInfo Device(const std::u16string& model, std::initializer_list<std::pair<std::u16string, std::u16string>> oids,
                      std::initializer_list<std::u16string> addresses) {
    // Zeroing first sets every count to zero and ends any text shorter than its field with a zero.
    HovaDeviceInfo d;
    std::memset(&d, 0, sizeof d);
    // Copies at most `capacity` characters and writes no terminator. A text as long as its field
    // fills it completely, which is the case the record reader must bound.
    auto put = [](WCHAR* field, size_t capacity, const std::u16string& text) {
        std::copy(text.begin(), text.begin() + static_cast<long>(std::min(capacity, text.size())), field);
    };
    // valueCount and oidCount both end up equal to the number of name/value pairs given.
    d.valueCount = static_cast<INT>(oids.size());
    put(d.modelName, kHovaModelChars, model);
    // The main address field takes the first listed address, so every caller passes at least one
    // address.
    put(d.address, kHovaAddressChars, *addresses.begin());
    for (const auto& [name, value] : oids) {
        put(d.oids[d.oidCount].name, kHovaKeyChars, name);
        put(d.oids[d.oidCount].value, kHovaValueChars, value);
        ++d.oidCount;
    }
    for (const auto& a : addresses) {
        put(d.addresses[d.addressCount].address, kHovaAddressChars, a);
        // Every listed address gets the same MAC text, which the two-record cases below check on
        // the second record.
        put(d.addresses[d.addressCount].mac, kHovaValueChars, u"00:11:22:33:44:55");
        ++d.addressCount;
    }
    return d;
}

TEST_F(DiscoveryTest, FoundDevicesBecomeOneRecordPerAddress) {
    // Only this model is in the driver set, so a device of any other model yields no record.
    util_.models = {kPcl6};
    struct Case {
        const char* what;
        const char* os;
        HovaDeviceInfo device;
        std::vector<std::u16string> addresses;
    } cases[] = {
        {"IPv4 and IPv6 on NT 6.1", "7-x64",
         Device(kPcl6, {{u"devNameOID", u"  Front desk  "}}, {u"10.0.0.5", u"fe80::5"}), {u"10.0.0.5", u"fe80::5"}},
        {"IPv6 dropped before NT 6.0", "2003-x64", Device(kPcl6, {{u"devNameOID", u"x"}}, {u"10.0.0.5", u"fe80::5"}),
         {u"10.0.0.5"}},
        {"no address", "7-x64", Device(kPcl6, {{u"devNameOID", u"x"}}, {u"0.0.0.0"}), {}},
        {"model outside the driver set", "7-x64", Device(u"Other", {{u"devNameOID", u"x"}}, {u"10.0.0.5"}), {}},
        {"no values", "7-x64", Device(kPcl6, {}, {u"10.0.0.5"}), {}},
        // Spellings of one address are one address, kept plain; a text that
        // is no address has no record.
        {"IPv4 spellings", "7-x64",
         Device(kPcl6, {{u"devNameOID", u"x"}}, {u"127.0.97.86", u"127.000.097.086", u"127.0.97.86.", u"printer.lan"}),
         {u"127.0.97.86"}},
        {"IPv6 spellings", "7-x64",
         Device(kPcl6, {{u"devNameOID", u"Front desk"}},
                {u"010.0.0.5", u"FE80:0:0:0:0:0:0:85", u"fe80::85", u"fe80:0::0085"}),
         {u"10.0.0.5", u"fe80::85"}},
        {"the IPv4-mapped form of its IPv4 address", "7-x64",
         Device(kPcl6, {{u"devNameOID", u"x"}}, {u"127.0.213.14", u"::ffff:127.0.213.14", u"::ffff:7f00:d50e"}),
         {u"127.0.213.14"}},
        {"a zoned IPv6 address", "7-x64", Device(kPcl6, {{u"devNameOID", u"x"}}, {u"127.0.213.14", u"fe80::14%3"}),
         {u"127.0.213.14"}},
    };
    for (auto& c : cases) {
        // The facts are set before the object is built, and each pass builds a fresh object so no
        // earlier case's records remain.
        Site().facts = putest::Facts(c.os);
        CDeviceDiscoveryEx discovery(util_);
        // The callback is static. It reaches the object built just above, which is why a single
        // live object is kept per pass.
        CDeviceDiscoveryEx::OnDeviceCallback(&c.device, 0);
        std::vector<std::u16string> got;
        for (const auto& r : discovery.Devices()) got.push_back(r->Get(DiscoveredDeviceRecord::Address));
        EXPECT_EQ(got, c.addresses) << c.what;
        // In the two-record cases the second record is the IPv6 one. It still carries the device
        // name, trimmed from "  Front desk  ", and the MAC of its address entry.
        if (got.size() == 2) {
            EXPECT_EQ(std::u16string(discovery.Devices()[1]->Get(DiscoveredDeviceRecord::DeviceName)), u"Front desk");
            EXPECT_EQ(std::u16string(discovery.Devices()[1]->Get(DiscoveredDeviceRecord::MacAddress)),
                      u"00:11:22:33:44:55");
        }
    }
}

TEST_F(DiscoveryTest, LibraryTextsAreReadWithinTheirFieldsAndTheNameFallsBackToTheModel) {
    // The model fills its whole field with no terminator and is listed in the driver set under
    // that full text.
    util_.models = {std::u16string(kHovaModelChars, u'M')};
    // No devNameOID is given, so the device name must fall back to the model. The 400-character
    // type is cut to the value field on the way in.
    HovaDeviceInfo d = Device(std::u16string(kHovaModelChars, u'M'), {{u"devTypeOID", std::u16string(400, u'T')}},
                              {std::u16string(kHovaAddressChars, u'1')});
    const DiscoveredDeviceRecord r = MakeDeviceRecord(d, 0);
    EXPECT_EQ(std::u16string(r.Get(DiscoveredDeviceRecord::ModelName)), std::u16string(kHovaModelChars, u'M'));
    EXPECT_EQ(std::u16string(r.Get(DiscoveredDeviceRecord::DeviceName)), std::u16string(kHovaModelChars, u'M'));
    // The record keeps 259 characters of the cut type text.
    EXPECT_EQ(std::u16string(r.Get(DiscoveredDeviceRecord::DeviceType)).size(), 259u);
    // An address filling its whole field is read back at full length, not past it.
    EXPECT_EQ(std::u16string(r.Get(DiscoveredDeviceRecord::Address)).size(), static_cast<size_t>(kHovaAddressChars));
}

// The driver set's models, counting how often the driver section is read.
class CountingModelsUtil : public ListedModelsUtil {
public:
    // Counts each driver-section lookup before answering as ListedModelsUtil does, so a test can
    // tell whether any object examined a device.
    INT ReadDriverSection(LPCWSTR model) override {
        ++asked;
        return ListedModelsUtil::ReadDriverSection(model);
    }
    int asked = 0;
};

// Whose an address is: per claim (address, device answering at, its MAC
// address) over the devices that answered.
TEST(AddressClaims, AnAddressIsTheAnsweringDevicesAndOnePrintersOnce) {
    // `answered` holds the devices that replied (address, MAC, description), and `claims` holds
    // (address, device answering at, MAC). `owners` has one entry per claim: kClaimKept,
    // kClaimNobodys, kClaimTwice or the index in `answered` of the device that answers at the
    // claimed address.
    struct Row {
        const char* what;
        std::vector<AnsweringDevice> answered;
        std::vector<AddressClaim> claims;
        std::vector<int> owners;
    };
    const std::vector<Row> rows = {
        {"a printer's own address", {{u"10.0.0.1", u"", u"a"}}, {{u"10.0.0.1", u"10.0.0.1", u""}}, {kClaimKept}},
        {"an address another device answers at",
         {{u"10.0.0.1", u"", u"a"}, {u"10.0.0.2", u"", u""}},
         {{u"10.0.0.1", u"10.0.0.1", u""}, {u"10.0.0.2", u"10.0.0.1", u""}},
         {kClaimKept, 1}},
        {"an address nobody answers at that two printers list",
         {{u"10.0.0.1", u"", u"a"}, {u"10.0.0.2", u"", u"b"}},
         {{u"10.0.0.9", u"10.0.0.1", u""}, {u"10.0.0.9", u"10.0.0.2", u""}},
         {kClaimNobodys, kClaimNobodys}},
        {"an address nobody answers at that one printer lists",
         {{u"10.0.0.1", u"", u"a"}},
         {{u"fe80::1", u"10.0.0.1", u""}},
         {kClaimKept}},
        {"one MAC address: the address one of its devices answers at, listed by both",
         {{u"10.0.0.8", u"008077000108", u"wired"}, {u"10.0.0.9", u"008077000108", u"wireless"}},
         {{u"10.0.0.8", u"10.0.0.8", u"008077000108"},
          {u"10.0.0.9", u"10.0.0.9", u"008077000108"},
          {u"10.0.0.8", u"10.0.0.9", u"008077000108"}},
         {kClaimKept, kClaimKept, kClaimTwice}},
        {"one MAC address: listed first by the device that does not answer there",
         {{u"10.0.0.8", u"008077000108", u"wired"}, {u"10.0.0.9", u"008077000108", u"wireless"}},
         {{u"10.0.0.8", u"10.0.0.9", u"008077000108"}, {u"10.0.0.8", u"10.0.0.8", u"008077000108"}},
         {kClaimTwice, kClaimKept}},
        {"one MAC address: the other device answered but is not described",
         {{u"10.0.0.8", u"008077000108", u""}, {u"10.0.0.9", u"008077000108", u"wireless"}},
         {{u"10.0.0.8", u"10.0.0.9", u"008077000108"}},
         {kClaimKept}},
        {"one MAC address: two devices list an address nobody answers at",
         {{u"10.0.0.8", u"008077000108", u"wired"}, {u"10.0.0.9", u"008077000108", u"wireless"}},
         {{u"10.0.0.7", u"10.0.0.8", u"008077000108"}, {u"10.0.0.7", u"10.0.0.9", u"008077000108"}},
         {kClaimKept, kClaimTwice}},
        {"no MAC address known: two devices are two printers",
         {{u"10.0.0.8", u"", u"wired"}, {u"10.0.0.9", u"", u""}},
         {{u"10.0.0.8", u"10.0.0.9", u""}},
         {0}},
    };
    // OwnersOfClaims answers one owner per claim, in the claims' order.
    for (const Row& row : rows) EXPECT_EQ(OwnersOfClaims(row.claims, row.answered), row.owners) << row.what;
}

TEST_F(DiscoveryTest, ACallbackAfterTheObjectIsGoneDoesNothing) {
    CountingModelsUtil util;
    util.models = {kPcl6};
    HovaDeviceInfo d = Device(kPcl6, {{u"devNameOID", u"x"}}, {u"10.0.0.5"});
    { CDeviceDiscoveryEx discovery(util); }
    EXPECT_EQ(g_DeviceDiscovery, nullptr);
    // With no live object, neither callback may examine or store the device.
    CDeviceDiscoveryEx::OnDeviceCallback(&d, 0);
    CDeviceDiscoveryEx::OnDoneCallback(0, 0);
    // No object looked at the late device, and none holds it.
    EXPECT_EQ(util.asked, 0);
    CDeviceDiscoveryEx next(util);
    // A new object starts empty, so the late device was not queued for a later object.
    EXPECT_TRUE(next.Devices().empty());
    // The same device while an object lives: it is looked at and kept.
    CDeviceDiscoveryEx::OnDeviceCallback(&d, 0);
    EXPECT_EQ(util.asked, 1);
    EXPECT_EQ(next.Devices().size(), 1u);
}

}  // namespace device_discovery_test
