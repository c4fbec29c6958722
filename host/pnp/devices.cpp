// The device list: presence in state.db, the devices' keys under Enum, and the
// queue of work that falls due later (arrivals, PreConfigStatus, an injected
// pending installation).
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "host/base/clock.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "host/pnp/pnp.h"
#include "host/registry/registry.h"
#include "host/spooler/model.h"
#include "host/system/reboot.h"

namespace host::pnp {

const char16_t kEnumKey[] = u"SYSTEM\\CurrentControlSet\\Enum";
const char16_t kPrinterClassGuid[] = u"{4D36E979-E325-11CE-BFC1-08002BE10318}";

namespace {

// pnp_devices: one row per device instance.
//   connected   1 while plugged in
//   arrival_ms  real wall time at which a connected device arrives; null once it has
// pnp_work: work that falls due at due_ms (real wall time):
//   'arrive'    target = instance id: the device's key appears
//   'preconfig' target = printer, value = the DWORD: PrinterDriverData\PreConfigStatus
//   'pending'   an injected installation that is pending until then
SchemaRegistrar g_schema("pnp", {R"sql(
    CREATE TABLE pnp_devices(
        instance TEXT PRIMARY KEY COLLATE NOCASE,
        bus TEXT NOT NULL,
        hardware_ids TEXT NOT NULL,
        compatible_ids TEXT NOT NULL,
        description TEXT NOT NULL,
        manufacturer TEXT NOT NULL,
        connected INTEGER NOT NULL,
        arrival_ms INTEGER);
    CREATE TABLE pnp_work(
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        kind TEXT NOT NULL,
        target TEXT NOT NULL,
        value INTEGER NOT NULL DEFAULT 0,
        due_ms INTEGER NOT NULL);
    CREATE INDEX pnp_work_due ON pnp_work(due_ms);
)sql"});

Db& State() { return Machine::Current().State(); }

// The earliest moment at which queued work falls due, kept beside the
// connection: the registry looks before each of its calls, and this answers
// without a query until the connection's generation moves (another process
// queued work, a transaction rolled back) or this process queues work.
struct NextDue {
    // The generation at which `at` was read; when it differs from the connection's, the cache is
    // stale.
    std::uint64_t generation = 0;
    // Empty means unknown and forces a query.
    std::optional<std::int64_t> at;  // INT64_MAX: nothing queued
};

// Answers from the cached earliest due_ms and queries again only when the connection's generation
// differs or the cache was cleared. Example: rows due at 5000 and 8000 with now 6000 give at =
// 5000 and true. An empty table makes MIN return one NULL row, which becomes INT64_MAX and so is
// never due.
bool WorkDue(Db& db, std::int64_t now) {
    Db::Held held(db);
    NextDue& next = db.Kept<NextDue>();
    const std::uint64_t generation = db.Generation();
    if (next.generation != generation || !next.at) {
        auto row = db.QueryOne("SELECT MIN(due_ms) FROM pnp_work");
        next.at = row && !(*row)[0].IsNull() ? (*row)[0].Int() : INT64_MAX;
        next.generation = generation;
    }
    return *next.at <= now;
}

// Work queued or done here: the next look reads the queue again.
void QueueChanged(Db& db) {
    // Only `at` is cleared. The generation stays, and WorkDue queries again because `at` is empty.
    Db::Held held(db);
    db.Kept<NextDue>().at.reset();
}

// Newline-separated. {"A","B"} gives "A\nB" and an empty vector gives "".
std::u16string Join(const std::vector<std::u16string>& items) {
    std::u16string out;
    for (const auto& i : items) {
        if (!out.empty()) out += u'\n';
        out += i;
    }
    return out;
}

// Empty pieces are dropped, so "A\n\nB\n" gives {"A","B"} and "" gives {}. An empty id does not
// survive a Join and Split round trip.
std::vector<std::u16string> Split(const std::u16string& text) {
    std::vector<std::u16string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t cut = text.find(u'\n', start);
        if (cut == std::u16string::npos) cut = text.size();
        if (cut > start) out.push_back(text.substr(start, cut - start));
        start = cut + 1;
    }
    return out;
}

// Only Bus::Usb gets USBPRINT; the result is the first part of the stored hardware id and of every
// instance id AddDevice builds.
const char16_t* Enumerator(Bus bus) { return bus == Bus::Usb ? u"USBPRINT" : u"LPTENUM"; }

// Becomes the Service value of a new device key. "" is reached only by a Bus value outside the
// three cases.
const char16_t* ServiceOf(Bus bus) {
    switch (bus) {
        case Bus::Usb: return u"usbprint";
        case Bus::Parallel: return u"Parport";
        case Bus::Ieee1394: return u"sbp2port";
    }
    return u"";
}

// A 32-bit FNV-1a hash of the upper-cased text, so ids that differ only in case hash alike. The
// mask keeps 28 bits, printed in lower-case hex without leading zeros: 1 to 7 digits.
std::u16string Hex8(std::u16string_view text) {
    std::uint32_t h = 2166136261u;
    for (char16_t c : ToUpper(text)) {
        h ^= c;
        h *= 16777619u;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", h & 0xFFFFFFF);
    return U16(buf);
}

// Pads to at least three digits: 7 gives "007", 1234 gives "1234".
std::u16string Number3(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d", n);
    return U16(buf);
}

// The indexes follow kSelect's column order. Bus text that ParseBus rejects falls back to Usb.
Device DeviceOf(const DbRow& row) {
    Device d;
    d.id = row[0].Text16();
    d.bus = ParseBus(row[1].Text()).value_or(Bus::Usb);
    d.hardwareIds = Split(row[2].Text16());
    d.compatibleIds = Split(row[3].Text16());
    d.description = row[4].Text16();
    d.manufacturer = row[5].Text16();
    d.connected = row[6].Int() != 0;
    d.arrivalMs = row[7].IsNull() ? 0 : row[7].Int();
    // A scheduled arrival counts as present once its time has passed, even before Arrive has run.
    // Example: arrival_ms 10000 is absent at now 9000 and present from 10000.
    d.present = d.connected && (row[7].IsNull() || clock::RealNowMs() >= d.arrivalMs);
    return d;
}

// DeviceOf reads these eight columns by position, so their order must not change.
constexpr const char* kSelect =
    "SELECT instance, bus, hardware_ids, compatible_ids, description, manufacturer, connected, arrival_ms "
    "FROM pnp_devices";

// The exact match is case-insensitive through the NOCASE collation on instance. Lookup runs no due
// work; FindDevice does that first.
std::optional<Device> Lookup(std::u16string_view id) {
    if (auto row = State().QueryOne(std::string(kSelect) + " WHERE instance = ?", std::u16string(id)))
        return DeviceOf(*row);
    // An instance name alone, when only one device has it.
    std::optional<Device> found;
    for (const auto& row : State().Query(kSelect)) {
        Device d = DeviceOf(row);
        // With no backslash, npos + 1 wraps to 0 and the whole id is compared.
        size_t cut = d.id.find_last_of(u'\\');
        if (!EqualNoCase(std::u16string_view(d.id).substr(cut + 1), id)) continue;
        // A second device with the same instance name makes the short name ambiguous, and nothing
        // is found.
        if (found) return std::nullopt;
        found = d;
    }
    return found;
}

// Writes a device's key the first time it is seen; later installations keep
// their own values there.
void WriteKey(const Device& d) {
    std::u16string key = std::u16string(kEnumKey) + u"\\" + d.id;
    // Because an existing key is left alone, what InstallOn wrote (DeviceDesc, Mfg, Driver, Device
    // Parameters\PortName) survives a disconnect and reconnect. Only RemoveDevice deletes the key.
    if (reg::KeyExists(HKEY_LOCAL_MACHINE, key)) return;
    auto sz = [&](const char16_t* name, std::u16string_view text) {
        reg::Put(HKEY_LOCAL_MACHINE, key, name, REG_SZ, reg::Sz(text));
    };
    reg::Put(HKEY_LOCAL_MACHINE, key, u"HardwareID", REG_MULTI_SZ, reg::MultiSz(d.hardwareIds));
    reg::Put(HKEY_LOCAL_MACHINE, key, u"CompatibleIDs", REG_MULTI_SZ, reg::MultiSz(d.compatibleIds));
    sz(u"DeviceDesc", d.description);
    sz(u"Mfg", d.manufacturer);
    sz(u"Class", u"Printer");
    sz(u"ClassGUID", kPrinterClassGuid);
    sz(u"Service", ServiceOf(d.bus));
    reg::Put(HKEY_LOCAL_MACHINE, key, u"ConfigFlags", REG_DWORD, reg::Dword(0));
    // Left empty here; PortFor later reads PortName from it.
    reg::CreateKey(HKEY_LOCAL_MACHINE, key + u"\\Device Parameters");
}

void Arrive(std::u16string_view id) {
    // Clearing arrival_ms makes the device present with no time check, and dropping its arrive
    // work matters when Connect comes before the scheduled time.
    State().Run("UPDATE pnp_devices SET arrival_ms = NULL WHERE instance = ?", std::u16string(id));
    State().Run("DELETE FROM pnp_work WHERE kind = 'arrive' AND target = ?", std::u16string(id));
    if (auto d = Lookup(id)) WriteKey(*d);
}

void WritePreConfig(std::u16string_view printer, DWORD value) {
    auto p = spooler::FindPrinter(printer);
    // DoWork still deletes the row, so the value for a vanished printer is dropped.
    if (!p) return;  // deleted in the meantime
    reg::Put(HKEY_LOCAL_MACHINE, spooler::PrinterKey(p->name) + u"\\PrinterDriverData", u"PreConfigStatus", REG_DWORD,
             reg::Dword(value));
}

void DoWork(const DbRow& row) {
    std::string kind = row[1].Text();
    // A 'pending' row does nothing when it falls due. Its deletion below is what ends the injected
    // pending state.
    if (kind == "arrive") Arrive(row[2].Text16());
    else if (kind == "preconfig") WritePreConfig(row[2].Text16(), static_cast<DWORD>(row[3].Int()));
    // Every row is deleted whatever its kind, so no kind is run twice.
    State().Run("DELETE FROM pnp_work WHERE id = ?", row[0].Int());
}

// Per thread: the registry's due hook calls RunWork before each registry call, and WriteKey and
// WritePreConfig make registry calls themselves.
thread_local bool t_working = false;

void RunWork(bool everything) {
    if (t_working) return;  // the work's own registry writes
    struct Working {
        Working() { t_working = true; }
        ~Working() { t_working = false; }
    } working;
    Db& db = State();
    std::int64_t now = clock::RealNowMs();
    // When nothing is due, this cheap check avoids opening a transaction.
    if (!everything && !WorkDue(db, now)) return;
    Db::Transaction tx(db);
    // Ties on due_ms run in insertion order, through the AUTOINCREMENT id. With `everything` set,
    // work due in the future runs too.
    auto rows = everything ? db.Query("SELECT id, kind, target, value FROM pnp_work ORDER BY due_ms, id")
                           : db.Query("SELECT id, kind, target, value FROM pnp_work WHERE due_ms <= ? ORDER BY due_ms, id", now);
    for (const auto& row : rows) DoWork(row);
    QueueChanged(db);
    // The work, the deletes and their registry writes commit together.
    tx.Commit();
}

void DueHook() { RunWork(false); }
// Makes RunWork(false) the registry's check before each of its calls.
reg::DueWorkRegistrar g_due(DueHook);

// At a restart, what was pending has been done; an injected pending state ends.
void AtReboot() {
    // Pending rows are dropped before RunWork(true), so they are not run. Everything else runs
    // now: future arrivals arrive and PreConfigStatus values are written.
    State().Run("DELETE FROM pnp_work WHERE kind = 'pending'");
    RunWork(true);
}
RebootRegistrar g_reboot(460, "plug and play", AtReboot);

std::string Lower(std::string_view s) {
    std::string out(s);
    // The unsigned char cast keeps std::tolower defined for bytes above 127.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<Bus> ParseBus(std::string_view name) {
    // Case-insensitive. Short names and enumerator names are both accepted, so "LPTENUM" and
    // "usbprint" parse.
    std::string n = Lower(name);
    if (n == "usb" || n == "usbprint") return Bus::Usb;
    if (n == "lpt" || n == "parallel" || n == "lptenum") return Bus::Parallel;
    if (n == "1394" || n == "ieee1394") return Bus::Ieee1394;
    return std::nullopt;
}

// The text stored in pnp_devices.bus; each value parses back through ParseBus.
const char* BusName(Bus bus) {
    switch (bus) {
        case Bus::Usb: return "usb";
        case Bus::Parallel: return "lpt";
        case Bus::Ieee1394: return "1394";
    }
    return "";
}

std::u16string AddDevice(const NewDevice& nd, std::string& error) {
    // Due arrivals are written first, so the key check and the per-bus count below see the current
    // state.
    RunDueWork();
    std::u16string hw = nd.hardwareId;
    // A trailing backslash would leave the bare part empty.
    if (hw.empty() || hw.back() == u'\\') {
        error = "a hardware id is needed";
        return u"";
    }
    // A bus-qualified id ("USBPRINT\OrdalLX-1008B2C") also answers to its bare
    // form, as Windows lists both; a bare one gets the enumerator in front.
    size_t cut = hw.find_last_of(u'\\');
    // Example on USB: "ABC1" gives ids {"USBPRINT\ABC1","ABC1"}, and "X\ABC1" gives
    // {"X\ABC1","ABC1"}. The instance prefix always uses the bus's own enumerator.
    std::u16string bare = cut == std::u16string::npos ? hw : hw.substr(cut + 1);
    std::vector<std::u16string> ids;
    if (cut == std::u16string::npos) {
        ids = {std::u16string(Enumerator(nd.bus)) + u"\\" + hw, hw};
    } else {
        ids = {hw, bare};
    }
    if (bare.find_first_of(u"/ ") != std::u16string::npos) {
        error = "a hardware id has no blanks or slashes";
        return u"";
    }
    Db& db = State();
    Db::Transaction tx(db);
    std::u16string prefix = std::u16string(Enumerator(nd.bus)) + u"\\" + bare + u"\\";
    std::u16string instance = nd.instance;
    // The instance becomes the last part of a registry path, so a separator would add a level.
    if (instance.find_first_of(u"\\/") != std::u16string::npos) {
        error = "an instance name has no backslashes";
        return u"";
    }
    auto taken = [&](const std::u16string& name) {
        return db.QueryOne("SELECT 1 FROM pnp_devices WHERE instance = ?", prefix + name).has_value();
    };
    if (instance.empty()) {
        // Numbering starts after the number of devices already on this bus and climbs until free.
        // Example: two USB devices give n = 3, so "7&<hex>&0&USB003".
        auto count = db.QueryOne("SELECT COUNT(*) FROM pnp_devices WHERE bus = ?", BusName(nd.bus));
        int n = count ? static_cast<int>((*count)[0].Int()) + 1 : 1;
        for (;; ++n) {
            // The number is part of the hashed text, so each attempt gets a different hex part.
            std::u16string hex = Hex8(hw + U16(std::to_string(n)));
            switch (nd.bus) {
                case Bus::Usb: instance = u"7&" + hex + u"&0&USB" + Number3(n); break;
                // Unpadded on purpose of form: PortFor takes the text from "LPT" to the end as the
                // port name, so LPT3 becomes "LPT3:".
                case Bus::Parallel: instance = u"1&" + hex + u"&0&LPT" + U16(std::to_string(n)); break;
                case Bus::Ieee1394: instance = u"QXW1394&" + hex + u"&0&" + Number3(n); break;
            }
            if (!taken(instance)) break;
        }
    } else if (taken(instance)) {
        error = "the device instance exists";
        return u"";
    }
    std::u16string id = prefix + instance;
    std::u16string description = nd.description.empty() ? bare : nd.description;
    // A disconnected device never gets an arrival, and a delay of 0 means it is present at once.
    bool later = nd.connected && nd.connectAfterMs > 0;
    // clock::RealDueMs turns the delay into the real wall time kept in due_ms. The device row and
    // its arrive work share this value.
    std::int64_t due = later ? clock::RealDueMs(nd.connectAfterMs) : 0;
    db.Run("INSERT INTO pnp_devices(instance, bus, hardware_ids, compatible_ids, description, manufacturer, connected, "
           "arrival_ms) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
           id, BusName(nd.bus), Join(ids), Join(nd.compatibleIds), description, nd.manufacturer, nd.connected ? 1 : 0,
           later ? DbValue{due} : DbValue{nullptr});
    if (later) {
        db.Run("INSERT INTO pnp_work(kind, target, due_ms) VALUES('arrive', ?, ?)", id, due);
        QueueChanged(db);
    } else if (auto d = Lookup(id)) {
        WriteKey(*d);  // here now, or seen before and unplugged since
    }
    tx.Commit();
    return id;
}

std::vector<Device> Devices() {
    RunDueWork();
    std::vector<Device> out;
    // Sorted by instance under its NOCASE collation.
    for (const auto& row : State().Query(std::string(kSelect) + " ORDER BY instance")) out.push_back(DeviceOf(row));
    return out;
}

std::optional<Device> FindDevice(std::u16string_view id) {
    RunDueWork();
    // Lookup also accepts a unique instance name without its path.
    return Lookup(id);
}

bool Connect(std::u16string_view id) {
    Db::Transaction tx(State());
    auto d = FindDevice(id);
    if (!d) return false;
    // The full id from the lookup is used, because `id` may be only the instance name.
    State().Run("UPDATE pnp_devices SET connected = 1 WHERE instance = ?", d->id);
    // Connecting a device that is already connected still cancels a scheduled arrival and makes it
    // present now.
    Arrive(d->id);
    tx.Commit();
    return true;
}

bool Disconnect(std::u16string_view id) {
    Db::Transaction tx(State());
    auto d = FindDevice(id);
    if (!d) return false;
    // Clearing the arrival here keeps a later Connect from meeting a stale schedule. The Enum key
    // stays.
    State().Run("UPDATE pnp_devices SET connected = 0, arrival_ms = NULL WHERE instance = ?", d->id);
    State().Run("DELETE FROM pnp_work WHERE kind = 'arrive' AND target = ?", d->id);
    tx.Commit();
    return true;
}

bool RemoveDevice(std::u16string_view id) {
    Db::Transaction tx(State());
    auto d = FindDevice(id);
    if (!d) return false;
    State().Run("DELETE FROM pnp_devices WHERE instance = ?", d->id);
    // PreConfigStatus work names printers, not devices, so it stays queued.
    State().Run("DELETE FROM pnp_work WHERE kind = 'arrive' AND target = ?", d->id);
    std::u16string key = std::u16string(kEnumKey) + u"\\" + d->id;
    reg::DeleteTree(HKEY_LOCAL_MACHINE, key);
    std::u16string parent = key.substr(0, key.find_last_of(u'\\'));
    // Example: removing "USBPRINT\ABC1\7&x&0&USB001" also deletes "Enum\USBPRINT\ABC1" when no
    // other instance is left under it.
    if (reg::SubKeys(HKEY_LOCAL_MACHINE, parent).empty()) reg::DeleteTree(HKEY_LOCAL_MACHINE, parent);
    tx.Commit();
    return true;
}

void InjectPending(std::uint64_t virtualMs) {
    Db::Transaction tx(State());
    // At most one pending row exists, and 0 only clears it.
    State().Run("DELETE FROM pnp_work WHERE kind = 'pending'");
    if (virtualMs > 0)
        State().Run("INSERT INTO pnp_work(kind, target, due_ms) VALUES('pending', '', ?)", clock::RealDueMs(virtualMs));
    QueueChanged(State());
    tx.Commit();
}

std::int64_t LastPendingDueMs() {
    // Arrivals do not count, and work already due but not yet run is left out by the due_ms > now
    // test. 0 means nothing is pending.
    auto row = State().QueryOne("SELECT MAX(due_ms) FROM pnp_work WHERE kind IN ('preconfig', 'pending') AND due_ms > ?",
                                clock::RealNowMs());
    return row && !(*row)[0].IsNull() ? (*row)[0].Int() : 0;
}

bool InstallPending() {
    RunDueWork();
    // Due work runs first, so anything that has fallen due is gone from the queue before the
    // check.
    return LastPendingDueMs() != 0;
}

void SchedulePreConfig(std::u16string_view printer) {
    auto& ini = Machine::Current().Ini();
    double seconds = ini.GetDouble("PnP", "PreConfigDelay", 3.0);
    // A negative delay turns PreConfigStatus off.
    if (seconds < 0) return;
    // The DWORD cast wraps a negative setting: -1 is stored as 4294967295.
    auto value = static_cast<std::int64_t>(static_cast<DWORD>(ini.GetInt("PnP", "PreConfigStatus", 1)));
    // Example: 2.5 seconds gives 2500 ms.
    auto ms = static_cast<std::uint64_t>(std::llround(seconds * 1000.0));
    State().Run("INSERT INTO pnp_work(kind, target, value, due_ms) VALUES('preconfig', ?, ?, ?)", std::u16string(printer),
                value, clock::RealDueMs(ms));
    QueueChanged(State());
}

void RunDueWork() { RunWork(false); }

}  // namespace host::pnp
