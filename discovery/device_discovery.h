// The silent network discovery: reads the model and address lists of the
// silent settings file, loads the discovery libraries from the work folder's
// DDI folder, runs one discovery (two passes when the printers are woken
// first), keeps the printers that pass the lists, and creates a Standard
// TCP/IP port and an install-list record for each (CreatePorts).
//
// The object is made for one Execute and deleted right after. The library's
// threads call the static callbacks, which reach the one living object
// through g_DeviceDiscovery under a lock; the destructor clears the pointer
// first, so a callback that comes late does nothing.
//
// Silent.ini sections (kModelSection, kAddressSection): one entry per line,
// taken whole (a line "a=b" is one entry). Models are compared exactly. An
// address line that begins with ";" is a comment. Address entries: a dotted
// IPv4 address, or a range "first/last" (either order); colon forms (IPv6) as
// one address or a range "first-last". Address numbers are decimal with
// leading zeros dropped; a part outside 0-255 matches nothing. An entry that
// is no address or range of either form has its trace line.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/address_claims.h"
#include "discovery/discovery_library.h"
#include "host/base/types.h"

class CPrinterUtil;
class CPrinterUtilSite;

inline constexpr char16_t kModelSection[] = u"Discovery Models";
inline constexpr char16_t kAddressSection[] = u"Discovery Addresses";

// One address of a found printer: 14 texts of 260 characters.
struct DiscoveredDeviceRecord {
    static constexpr int kFieldChars = 260;
    WCHAR fields[14][kFieldChars];

    enum Field {
        DeviceText = 0,
        Address = 1,
        ModelName = 2,
        DeviceType = 4,
        DeviceName = 6,
        Location = 8,
        MacAddress = 12,
        SystemDescription = 13
    };
    // The plain address at which the device of this record answered the
    // discovery (its own; the record's address may be one it only lists),
    // and the MAC address of its printer (MacAddressKey, "" unknown).
    std::u16string answeredAt;
    std::u16string printerMac;

    LPCWSTR Get(Field f) const { return fields[f]; }
    // Copies at most `length` characters of `text` (and never more than 259).
    void Set(Field f, const WCHAR* text, size_t length);
};

// Fills a record from one found device and one entry of its address map: the
// library's texts are read within their fields. The name is the SNMP name,
// else the model, trimmed.
DiscoveredDeviceRecord MakeDeviceRecord(const HovaDeviceInfo& device, int addressIndex);
// A text of the library read within its field of `capacity` characters.
std::u16string FieldText(const WCHAR* field, size_t capacity);
// The value of an OID map key ("" when the device has none).
std::u16string OidValue(const HovaDeviceInfo& device, const char16_t* key);

// The trace line of a claim that OwnersOfClaims (`verdict`, over `answered`)
// leaves out: the printer `name` (`model`) lists the address of `claim`, which
// the device answering there owns (named as it answered, else "a device"),
// which no device answers at and another printer lists too, or which it
// holds through another of its claims; `consequence` ends the line of the
// first two ("no port is made for it there").
std::u16string ClaimLeftOutLine(const std::u16string& name, const std::u16string& model, const AddressClaim& claim,
                                int verdict, const std::vector<AnsweringDevice>& answered, const char16_t* consequence);
// What the discovery knows of a found device that answered: its address, the
// MAC address of its printer and the name it gave (the SNMP name, else its
// model, trimmed); false for a device without an address it answered at.
bool AnswerOf(const HovaDeviceInfo& device, AnsweringDevice& out);
// The line of an address a printer lists that names no printer ("" when it
// may be a printer's): `who` is the printer, `text` the address as it lists
// it, `plain` its plain form; `consequence` ends the line.
std::u16string NoPrinterAddressLine(const std::u16string& who, const std::u16string& text, const std::u16string& plain,
                                    const char16_t* consequence);

class CDeviceDiscovery {
public:
    // `util`: the printer utility of the run (driver section, wake-up, names).
    explicit CDeviceDiscovery(CPrinterUtil& util);
    virtual ~CDeviceDiscovery();
    CDeviceDiscovery(const CDeviceDiscovery&) = delete;
    CDeviceDiscovery& operator=(const CDeviceDiscovery&) = delete;

    virtual INT StartDiscovery();
    // The whole run: 0 success; 1 a library did not load; 2 initialised
    // twice; 3 no lists; 12 no discovery ran (or its end never came); 22-25 a
    // port creation code + 20; 30 no printer to install; 40 a duplicate of a
    // known shared network printer.
    virtual INT Execute();
    virtual INT Run();
    // 0 done (also with no port made); 2 no "CreatePort"; 3 no discovery ran;
    // 4 no work folder; 5 no system folder.
    virtual INT CreatePorts();
    virtual INT Init();
    virtual void ReadModelFilter();
    virtual void ReadAddressFilter();
    virtual INT MatchAddress(LPCWSTR address);
    virtual INT MatchModel(LPCWSTR model);
    virtual INT IsInIpv4Range(LPCWSTR address);
    virtual INT MatchColonForm(LPCWSTR address);
    virtual void NormalizeAddress(LPCWSTR text, std::u16string& out);

    // The callbacks' work.
    void OnDevice(const HovaDeviceInfo* device);
    void OnDone(DWORD user);

    // The device filter of the run and of the port creation.
    bool PassesDeviceFilter(const DiscoveredDeviceRecord& record);

    // For tests and the port creation: the records found so far.
    std::vector<std::unique_ptr<DiscoveredDeviceRecord>>& Devices() { return devices_; }
    const std::vector<std::u16string>& ModelFilter() const { return modelFilter_; }
    const std::vector<std::u16string>& AddressFilter() const { return addressFilter_; }
    INT State() const { return state_; }
    // The printers that passed the lists but whose port could not be made.
    INT PortsNotMade() const { return portsNotMade_; }
    void SetState(INT state) { state_ = state; }
    void SetSdkModule(HMODULE module) { sdkModule_ = module; }

    // How long one pass may take before the discovery is ended, and how long
    // its end is then waited for (virtual milliseconds).
    static constexpr DWORD kPassLimitMs = 120000;
    static constexpr DWORD kTerminateWaitMs = 10000;

protected:
    CPrinterUtilSite& Site();
    // Leaves out the records at another device's address (OwnersOfClaims over
    // every device that answered), each with its line.
    void LeaveOutOthersAddresses();
    // True when the address filters can match an entry of the address list.
    bool IsAddressEntry(const std::u16string& entry);
    std::u16string Property(LPCWSTR name);
    bool PdlIsPclOrPs();

    CPrinterUtil& util_;
    std::u16string insDrvIniPath_;
    volatile INT busy_ = 0;
    std::vector<std::unique_ptr<DiscoveredDeviceRecord>> devices_;
    INT wakeUpPass_ = 0;
    std::vector<std::u16string> modelFilter_;
    std::vector<std::u16string> addressFilter_;
    INT state_ = 0;
    HMODULE sdkModule_ = nullptr;
    HMODULE discoveryModule_ = nullptr;
    WCHAR savedDirectory_[MAX_PATH] = {};
    HANDLE runEvent_ = nullptr;
    HANDLE discovery_ = nullptr;  // StartDiscovery's handle of the current pass
    std::mutex devicesLock_;
    INT versionNt_ = 0;
    INT portsNotMade_ = 0;
    std::atomic<bool> stopping_{false};  // the discovery of this pass was asked to end
    // The printers the discovery was stopped before it had asked to the end
    // (the library reports them without values after the stop).
    std::vector<std::u16string> notAsked_;
    // Every device that answered the pass that collects, described or not.
    std::vector<AnsweringDevice> answered_;
};

class CDeviceDiscoveryEx : public CDeviceDiscovery {
public:
    explicit CDeviceDiscoveryEx(CPrinterUtil& util);
    ~CDeviceDiscoveryEx() override;
    INT StartDiscovery() override;

    static void OnDeviceCallback(const HovaDeviceInfo* device, DWORD user);
    static void OnDoneCallback(INT result, DWORD user);
};

// The one living discovery object (null when none), which the callbacks reach.
extern CDeviceDiscovery* g_DeviceDiscovery;
