// The firewall model behind the INetFw interfaces, and `machine firewall`.
// Applications are kept in the order they were added; their paths compare
// without case. Objects handed out by Item and the enumerator write their
// changes through to the model; one made by CoCreateInstance stands alone
// until it is added.
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/base/utf.h"
#include "host/com/netfw.h"
#include "host/machine/cli.h"
#include "host/machine/machine.h"

const CLSID CLSID_NetFwMgr = {0x304CE942, 0x6E39, 0x40D8, {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
const CLSID CLSID_NetFwAuthorizedApplication = {
    0xEC9846B3, 0x2762, 0x4A6B, {0xA2, 0x14, 0x6A, 0xCB, 0x60, 0x34, 0x62, 0xD2}};
const IID IID_INetFwMgr = {0xF7898AF5, 0xCAC4, 0x4632, {0xA2, 0xEC, 0xDA, 0x06, 0xE5, 0x11, 0x1A, 0xF2}};
const IID IID_INetFwPolicy = {0xD46D2478, 0x9AC9, 0x4008, {0x9D, 0xC7, 0x55, 0x63, 0xCE, 0x55, 0x36, 0xCC}};
const IID IID_INetFwProfile = {0x174A0DDA, 0xE9F9, 0x449D, {0x99, 0x3B, 0x21, 0xAB, 0x66, 0x7C, 0xA4, 0x56}};
const IID IID_INetFwAuthorizedApplications = {
    0x644EFD52, 0xCCF9, 0x486C, {0x97, 0xA2, 0x39, 0xF3, 0x52, 0x57, 0x0B, 0x30}};
const IID IID_INetFwAuthorizedApplication = {
    0xB5E64FFA, 0xC2C5, 0x444E, {0xA3, 0x01, 0xFB, 0x5E, 0x00, 0x01, 0x80, 0x50}};

namespace host::com {
namespace {

// One settings row fixed at id 1 (firewall on, exceptions allowed); applications in insertion
// order by seq under a unique upper-case key; and HRESULTs that named operations are made to fail
// with.
const std::vector<std::string> kMigrations = {
    R"sql(
CREATE TABLE firewall_settings(
    id INTEGER PRIMARY KEY CHECK (id = 1),
    enabled INTEGER NOT NULL,
    exceptions_not_allowed INTEGER NOT NULL);
INSERT INTO firewall_settings VALUES(1, 1, 0);
CREATE TABLE firewall_apps(
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    key TEXT NOT NULL UNIQUE,      -- the path in upper case
    path TEXT NOT NULL,
    name TEXT NOT NULL,
    enabled INTEGER NOT NULL);     -- the VARIANT_BOOL as given
CREATE TABLE firewall_faults(
    operation TEXT PRIMARY KEY,    -- manager, application, Add, Remove, Item, put_FirewallEnabled ...
    hresult INTEGER NOT NULL);
)sql",
};
SchemaRegistrar g_schema("firewall", kMigrations);

// Windows 2000 has no firewall: its manager class is not registered.
void Seed(Machine& m) {
    // On version 5.0 this seeds a manager fault of REGDB_E_CLASSNOTREG, so Create<Manager> fails
    // and CoCreateInstance of CLSID_NetFwMgr reports the class as not registered. INSERT OR
    // REPLACE makes reseeding harmless.
    if (m.Ini().GetInt("Windows", "MajorVersion") == 5 && m.Ini().GetInt("Windows", "MinorVersion") == 0)
        m.State().Run("INSERT OR REPLACE INTO firewall_faults VALUES('manager', ?)",
                      static_cast<std::int64_t>(REGDB_E_CLASSNOTREG));
}
SeederRegistrar g_seed(410, "firewall", Seed);

// Every query goes to the current machine's database at call time, so objects handed out earlier
// see later changes, including those made by the firewall verb.
Db& State() { return Machine::Current().State(); }
// The key makes paths compare without case: c:\app.exe and C:\APP.EXE give one key and therefore
// one entry.
std::string Key(std::u16string_view path) { return U8(ToUpper(path)); }

// An operation with no fault row succeeds. A stored code is returned as is, but callers act on it
// only when FAILED, so a stored S_FALSE changes nothing.
HRESULT Fault(const char* operation) {
    auto row = State().QueryOne("SELECT hresult FROM firewall_faults WHERE operation = ?", operation);
    return row ? static_cast<HRESULT>((*row)[0].Int()) : S_OK;
}

// column is spliced into the SQL, so only the settings table's column names may be passed; a
// missing row reads as off.
bool Setting(const char* column) {
    auto row = State().QueryOne(std::string("SELECT ") + column + " FROM firewall_settings WHERE id = 1");
    return row && (*row)[0].Int() != 0;
}

void SetSetting(const char* column, bool on) {
    Db::Transaction tx(State());
    // Stores 1 or 0; Setting reads any nonzero value back as on.
    State().Run(std::string("UPDATE firewall_settings SET ") + column + " = ? WHERE id = 1", on ? 1 : 0);
    tx.Commit();
}

// enabled keeps the VARIANT_BOOL exactly as given, so a value such as 1 round-trips unchanged.
struct AppRow {
    std::u16string path, name;
    VARIANT_BOOL enabled;
};

std::optional<AppRow> FindApp(std::u16string_view path) {
    // Looks up by the upper-case key, so the path returned keeps the spelling last stored, not the
    // one asked for.
    auto r = State().QueryOne("SELECT path, name, enabled FROM firewall_apps WHERE key = ?", Key(path));
    if (!r) return std::nullopt;
    return AppRow{(*r)[0].Text16(), (*r)[1].Text16(), static_cast<VARIANT_BOOL>((*r)[2].Int())};
}

// Adds an application, or replaces the one with the same path in its place.
void PutApp(const AppRow& app) {
    Db::Transaction tx(State());
    // Updating first keeps the row's seq and so its place in the order. Only when no row has that
    // key does Changes() stay 0, and the insert then appends at the end.
    State().Run("UPDATE firewall_apps SET path = ?, name = ?, enabled = ? WHERE key = ?", app.path, app.name,
                static_cast<int>(app.enabled), Key(app.path));
    if (State().Changes() == 0)
        State().Run("INSERT INTO firewall_apps(key, path, name, enabled) VALUES(?, ?, ?, ?)", Key(app.path), app.path,
                    app.name, static_cast<int>(app.enabled));
    tx.Commit();
}

bool DeleteApp(std::u16string_view path) {
    Db::Transaction tx(State());
    State().Run("DELETE FROM firewall_apps WHERE key = ?", Key(path));
    // Changes() is read before Commit, so it counts this delete; false means no entry had the key.
    bool gone = State().Changes() > 0;
    tx.Commit();
    return gone;
}

// Ordered by seq, that is by first insertion; an entry replaced through PutApp keeps its place.
std::vector<AppRow> Apps() {
    std::vector<AppRow> out;
    for (const auto& r : State().Query("SELECT path, name, enabled FROM firewall_apps ORDER BY seq"))
        out.push_back({r[0].Text16(), r[1].Text16(), static_cast<VARIANT_BOOL>(r[2].Int())});
    return out;
}

// Allocates a fresh BSTR the caller must free with SysFreeString.
HRESULT ReturnBstr(std::u16string_view text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The length comes from the prefix, so embedded zeros are kept; null gives an empty text.
std::u16string BstrText(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

// Returned by Remove and Item when no entry has the given path.
const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// Either free-standing (bound_ false), holding its fields only in row_, or bound to the model
// entry for row_.path, reading that entry fresh and writing changes back to it.
class Application : public DispatchObject<INetFwAuthorizedApplication> {
public:
    // A new free-standing application starts with empty path and name and enabled VARIANT_TRUE;
    // Add refuses it until both texts are set.
    Application() : DispatchObject(IID_INetFwAuthorizedApplication) {}
    // One bound to the model's entry for `row.path`.
    explicit Application(const AppRow& row) : DispatchObject(IID_INetFwAuthorizedApplication), row_(row), bound_(true) {}

    HRESULT get_Name(BSTR* name) override { return ReturnBstr(Current().name, name); }
    HRESULT put_Name(BSTR name) override {
        if (!name) return E_INVALIDARG;
        return Change([&](AppRow& r) { r.name = BstrText(name); });
    }
    HRESULT get_ProcessImageFileName(BSTR* path) override { return ReturnBstr(Current().path, path); }
    HRESULT put_ProcessImageFileName(BSTR path) override {
        if (!path || !*path) return E_INVALIDARG;
        if (bound_) {  // a new path makes another entry
            AppRow now = Current();
            // The old entry goes first; PutApp then updates an entry already holding the new path
            // in place, or else appends one. With entries A, B, C, renaming A to D gives B, C, D,
            // and renaming A to C gives B, C.
            DeleteApp(now.path);
            now.path = BstrText(path);
            PutApp(now);
            // row_ now carries the new path, so later reads and writes bind to the new entry.
            row_ = now;
            return S_OK;
        }
        row_.path = BstrText(path);
        return S_OK;
    }
    HRESULT get_IpVersion(NET_FW_IP_VERSION* v) override {
        if (!v) return E_POINTER;
        *v = NET_FW_IP_VERSION_ANY;
        return S_OK;
    }
    // IP version, scope and remote addresses are not stored: the setters drop the value and the
    // getters report fixed values.
    HRESULT put_IpVersion(NET_FW_IP_VERSION) override { return S_OK; }
    HRESULT get_Scope(NET_FW_SCOPE* scope) override {
        if (!scope) return E_POINTER;
        *scope = NET_FW_SCOPE_ALL;
        return S_OK;
    }
    HRESULT put_Scope(NET_FW_SCOPE) override { return S_OK; }
    HRESULT get_RemoteAddresses(BSTR* addresses) override { return ReturnBstr(u"*", addresses); }
    HRESULT put_RemoteAddresses(BSTR) override { return S_OK; }
    HRESULT get_Enabled(VARIANT_BOOL* enabled) override {
        if (!enabled) return E_POINTER;
        *enabled = Current().enabled;
        return S_OK;
    }
    HRESULT put_Enabled(VARIANT_BOOL enabled) override {
        return Change([&](AppRow& r) { r.enabled = enabled; });
    }

private:
    // A bound object refreshes from the model; if its entry has since been removed, the last known
    // row is kept and returned.
    AppRow Current() {
        if (bound_)
            if (auto now = FindApp(row_.path)) row_ = *now;
        return row_;
    }
    template <class F>
    HRESULT Change(F f) {
        // Name and enabled changes on any Application share the put_Application fault, which is
        // checked before anything is read.
        if (HRESULT hr = Fault("put_Application"); FAILED(hr)) return hr;
        AppRow r = Current();
        f(r);
        row_ = r;
        // A free-standing object changes only row_; the model sees the values when Add reads them
        // through the getters.
        if (bound_) PutApp(r);
        return S_OK;
    }
    AppRow row_{u"", u"", VARIANT_TRUE};
    bool bound_ = false;
};

// Iterates a snapshot of the list taken at creation, so later model changes don't appear, though
// each Application it hands out is bound and sees them.
class AppEnum : public IEnumVARIANT {
public:
    explicit AppEnum(std::vector<AppRow> rows, size_t at = 0) : rows_(std::move(rows)), at_(at) {}
    virtual ~AppEnum() = default;
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IEnumVARIANT) {
            AddRef();
            *object = static_cast<IEnumVARIANT*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override {
        long n = --refs_;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override {
        // fetched may be null only when at most one item is asked for; a count of zero returns
        // S_OK without touching items.
        if (!items || (count > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        for (; n < count && at_ < rows_.size(); ++n, ++at_) {
            VariantInit(&items[n]);
            items[n].vt = VT_DISPATCH;
            // Each VARIANT takes the new object's initial reference, which the caller releases
            // with VariantClear.
            items[n].pdispVal = new Application(rows_[at_]);
        }
        if (fetched) *fetched = n;
        // Fewer items than asked means the end was reached: asking for 5 with 2 left fills 2, sets
        // *fetched to 2 and returns S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        // at_ never passes rows_.size(), so left cannot wrap; skipping 5 with 2 left moves to the
        // end and returns S_FALSE.
        size_t left = rows_.size() - at_;
        at_ += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        at_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** copy) override {
        if (!copy) return E_POINTER;
        *copy = new AppEnum(rows_, at_);
        return S_OK;
    }

private:
    std::vector<AppRow> rows_;
    size_t at_;
    std::atomic<long> refs_{1};
};

class Applications : public DispatchObject<INetFwAuthorizedApplications> {
public:
    Applications() : DispatchObject(IID_INetFwAuthorizedApplications) {}
    // Counts the model at call time, not a snapshot.
    HRESULT get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(Apps().size());
        return S_OK;
    }
    HRESULT Add(INetFwAuthorizedApplication* app) override {
        if (!app) return E_POINTER;
        if (HRESULT hr = Fault("Add"); FAILED(hr)) return hr;
        BSTR path = nullptr, name = nullptr;
        VARIANT_BOOL enabled = VARIANT_TRUE;
        // Reads any INetFwAuthorizedApplication through its getters and ignores their HRESULTs; a
        // failing getter leaves a null BSTR (empty text) or enabled as VARIANT_TRUE.
        app->get_ProcessImageFileName(&path);
        app->get_Name(&name);
        app->get_Enabled(&enabled);
        AppRow row{BstrText(path), BstrText(name), enabled};
        SysFreeString(path);
        SysFreeString(name);
        // Checked on the copied texts after freeing. Adding a path already present replaces that
        // entry's name and enabled flag in its place.
        if (row.path.empty() || row.name.empty()) return E_INVALIDARG;
        // The object passed stays unbound; later changes to a free-standing object stay in it
        // until it is added again.
        PutApp(row);
        return S_OK;
    }
    HRESULT Remove(BSTR imageFileName) override {
        if (!imageFileName) return E_INVALIDARG;
        if (HRESULT hr = Fault("Remove"); FAILED(hr)) return hr;
        // Paths compare without case, so removing C:\APP.EXE deletes an entry stored as
        // c:\app.exe.
        return DeleteApp(BstrText(imageFileName)) ? S_OK : kNotFound;
    }
    HRESULT Item(BSTR imageFileName, INetFwAuthorizedApplication** app) override {
        if (!app) return E_POINTER;
        *app = nullptr;
        if (!imageFileName) return E_INVALIDARG;
        if (HRESULT hr = Fault("Item"); FAILED(hr)) return hr;
        auto row = FindApp(BstrText(imageFileName));
        if (!row) return kNotFound;
        *app = new Application(*row);
        return S_OK;
    }
    HRESULT get__NewEnum(IUnknown** newEnum) override {
        if (!newEnum) return E_POINTER;
        *newEnum = new AppEnum(Apps());
        return S_OK;
    }
};

template <class I, class T>
HRESULT Hand(I** out, T* object, const char* operation) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // On a fault the just-made object's only reference is released, deleting it, and *out stays
    // null; otherwise that reference passes to the caller.
    if (HRESULT hr = Fault(operation); FAILED(hr)) {
        object->Release();
        return hr;
    }
    *out = object;
    return S_OK;
}

// Every Profile reads and writes the one settings row whatever its type, so all profiles share one
// enabled flag and one exceptions flag.
class Profile : public DispatchObject<INetFwProfile> {
public:
    explicit Profile(NET_FW_PROFILE_TYPE type) : DispatchObject(IID_INetFwProfile), type_(type) {}
    HRESULT get_Type(NET_FW_PROFILE_TYPE* type) override {
        if (!type) return E_POINTER;
        *type = type_;
        return S_OK;
    }
    HRESULT get_FirewallEnabled(VARIANT_BOOL* on) override { return Get("enabled", on); }
    HRESULT put_FirewallEnabled(VARIANT_BOOL on) override { return Put("put_FirewallEnabled", "enabled", on); }
    HRESULT get_ExceptionsNotAllowed(VARIANT_BOOL* on) override { return Get("exceptions_not_allowed", on); }
    HRESULT put_ExceptionsNotAllowed(VARIANT_BOOL on) override {
        return Put("put_ExceptionsNotAllowed", "exceptions_not_allowed", on);
    }
    // Notifications and unicast responses always read as VARIANT_FALSE, and their setters drop the
    // value.
    HRESULT get_NotificationsDisabled(VARIANT_BOOL* on) override { return Flag(on); }
    HRESULT put_NotificationsDisabled(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL* on) override { return Flag(on); }
    HRESULT put_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL) override { return S_OK; }
    // These collections are not modelled and fail with E_NOTIMPL.
    HRESULT get_RemoteAdminSettings(INetFwRemoteAdminSettings**) override { return E_NOTIMPL; }
    HRESULT get_IcmpSettings(INetFwIcmpSettings**) override { return E_NOTIMPL; }
    HRESULT get_GloballyOpenPorts(INetFwOpenPorts**) override { return E_NOTIMPL; }
    HRESULT get_Services(INetFwServices**) override { return E_NOTIMPL; }
    HRESULT get_AuthorizedApplications(INetFwAuthorizedApplications** apps) override {
        // Makes a new collection on each call; all collections view the same model.
        return Hand(apps, new Applications, "get_AuthorizedApplications");
    }

private:
    static HRESULT Get(const char* column, VARIANT_BOOL* on) {
        if (!on) return E_POINTER;
        *on = Setting(column) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    static HRESULT Put(const char* operation, const char* column, VARIANT_BOOL on) {
        if (HRESULT hr = Fault(operation); FAILED(hr)) return hr;
        // Any value other than VARIANT_FALSE counts as on, so 1 works as well as VARIANT_TRUE
        // (-1).
        SetSetting(column, on != VARIANT_FALSE);
        return S_OK;
    }
    static HRESULT Flag(VARIANT_BOOL* on) {
        if (!on) return E_POINTER;
        *on = VARIANT_FALSE;
        return S_OK;
    }
    NET_FW_PROFILE_TYPE type_;
};

class Policy : public DispatchObject<INetFwPolicy> {
public:
    Policy() : DispatchObject(IID_INetFwPolicy) {}
    // The current profile is always reported as the standard one.
    HRESULT get_CurrentProfile(INetFwProfile** profile) override {
        return Hand(profile, new Profile(NET_FW_PROFILE_STANDARD), "get_CurrentProfile");
    }
    HRESULT GetProfileByType(NET_FW_PROFILE_TYPE type, INetFwProfile** profile) override {
        // Types above NET_FW_PROFILE_CURRENT are refused, and CURRENT maps to STANDARD; a fault
        // set for get_CurrentProfile also fails this call.
        if (type > NET_FW_PROFILE_CURRENT) return E_INVALIDARG;
        return Hand(profile, new Profile(type == NET_FW_PROFILE_CURRENT ? NET_FW_PROFILE_STANDARD : type),
                    "get_CurrentProfile");
    }
};

class Manager : public DispatchObject<INetFwMgr> {
public:
    Manager() : DispatchObject(IID_INetFwMgr) {}
    HRESULT get_LocalPolicy(INetFwPolicy** policy) override { return Hand(policy, new Policy, "get_LocalPolicy"); }
    HRESULT get_CurrentProfileType(NET_FW_PROFILE_TYPE* type) override {
        if (!type) return E_POINTER;
        *type = NET_FW_PROFILE_STANDARD;
        return S_OK;
    }
    HRESULT RestoreDefaults() override { return E_NOTIMPL; }
    HRESULT IsPortAllowed(BSTR, NET_FW_IP_VERSION, LONG, BSTR, NET_FW_IP_PROTOCOL, VARIANT*, VARIANT*) override {
        return E_NOTIMPL;
    }
    HRESULT IsIcmpTypeAllowed(NET_FW_IP_VERSION, BSTR, BYTE, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
};

template <class T>
HRESULT Create(REFIID riid, void** object, const char* operation) {
    // The fault is checked before anything is made. The QueryInterface reference is the one handed
    // out and the Release drops the initial one, so on success the caller holds the only
    // reference; on an unknown IID the object is deleted and *object is null.
    if (HRESULT hr = Fault(operation); FAILED(hr)) return hr;
    T* made = new T;
    HRESULT hr = made->QueryInterface(riid, object);
    made->Release();
    return hr;
}

// Factories registered at static initialisation; a fault stored under manager or application makes
// CoCreateInstance return that code.
ClassRegistrar g_manager(CLSID_NetFwMgr, [](REFIID riid, void** object) {
    return Create<Manager>(riid, object, "manager");
});
ClassRegistrar g_application(CLSID_NetFwAuthorizedApplication, [](REFIID riid, void** object) {
    return Create<Application>(riid, object, "application");
});

// ---- machine firewall ...  -------------------------------------------------------

int FirewallVerb(const std::vector<std::string>& argsIn) {
    auto args = argsIn;
    // An empty command line gives an empty op, which matches no branch and prints the usage.
    const std::string op = args.empty() ? "" : args[0];
    if (op == "list" && args.size() == 1) {
        std::cout << "enabled\t" << (Setting("enabled") ? "yes" : "no") << "\n"
                  << "exceptions-not-allowed\t" << (Setting("exceptions_not_allowed") ? "yes" : "no") << "\n";
        for (const auto& a : Apps())
            std::cout << "app\t" << U8(a.path) << "\t" << U8(a.name) << "\t" << a.enabled << "\n";
        for (const auto& r : State().Query("SELECT operation, hresult FROM firewall_faults ORDER BY operation")) {
            char code[16];
            // Faults print as 32-bit hex, so a stored -2147467259 shows as 0x80004005.
            snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(r[1].Int()));
            std::cout << "fault\t" << r[0].Text() << "\t" << code << "\n";
        }
        return 0;
    }
    if ((op == "enable" || op == "disable") && args.size() == 1) {
        SetSetting("enabled", op == "enable");
        return 0;
    }
    if (op == "exceptions" && args.size() == 2 && (args[1] == "allowed" || args[1] == "not-allowed")) {
        SetSetting("exceptions_not_allowed", args[1] == "not-allowed");
        return 0;
    }
    if (op == "add") {
        // The option is taken before the count check, so "add PATH NAME --enabled 0" is accepted;
        // without the option the entry gets -1.
        std::string enabled = cli::TakeOption(args, "--enabled", "-1");
        if (args.size() != 3) return cli::Usage("firewall");
        // Goes through PutApp like Add, so an existing path keeps its place and takes the new name
        // and flag.
        PutApp({U16(args[1]), U16(args[2]), static_cast<VARIANT_BOOL>(cli::Signed(enabled, "--enabled", INT16_MIN, INT16_MAX))});
        return 0;
    }
    if (op == "remove" && args.size() == 2) {
        if (DeleteApp(U16(args[1]))) return 0;
        std::cerr << "machine firewall: no application " << args[1] << "\n";
        return 1;
    }
    if (op == "fail" && args.size() == 3) {
        // A code may be written signed or unsigned: 2147500037 is cast through uint32 to the
        // HRESULT -2147467259, the same value as writing it signed. A code of 0 deletes the
        // operation's fault instead.
        const long long hr = cli::Signed(args[2], "HRESULT", INT32_MIN, UINT32_MAX);
        Db::Transaction tx(State());
        if (hr == 0) State().Run("DELETE FROM firewall_faults WHERE operation = ?", args[1]);
        else State().Run("INSERT OR REPLACE INTO firewall_faults VALUES(?, ?)", args[1],
                         static_cast<std::int64_t>(static_cast<HRESULT>(static_cast<std::uint32_t>(hr))));
        tx.Commit();
        return 0;
    }
    // Any other shape, including a wrong argument count, prints the usage.
    return cli::Usage("firewall");
}

// OPERATION is stored as given and takes effect only when it equals a name the code passes to
// Fault, such as Add or put_Application.
cli::VerbRegistrar g_verb(
    "firewall",
    "firewall list | enable | disable | exceptions allowed|not-allowed | add PATH NAME [--enabled -1|0]\n"
    "      | remove PATH | fail OPERATION HRESULT  (0 clears; operations: manager, application, Add, Remove,\n"
    "      Item, get_LocalPolicy, get_CurrentProfile, get_AuthorizedApplications, put_FirewallEnabled ...)",
    FirewallVerb);

}  // namespace
}  // namespace host::com
