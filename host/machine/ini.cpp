/*
 * Reads, edits and writes INI text kept as an ordered list of sections, each an ordered list of
 * key and value pairs. Parse and Load build it; every lookup goes through Find or Same, which
 * compare names with CompareNoCase8 and so ignore case. Set and Remove change entries in place,
 * and ToText and Save write sections and keys back in the order they were found or added. Comments
 * and blank lines are not kept.
 */
#include "host/machine/ini.h"

#include <fstream>
#include <sstream>

#include "host/base/utf.h"

namespace host {
namespace {

// Strips spaces, tabs, CR and LF from both ends, so " a = b\r" gives "a = b"; an all-blank line
// gives "", which Parse skips.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool Same(const std::string& a, const std::string& b) { return CompareNoCase8(a, b) == 0; }

}  // namespace

MachineIni MachineIni::Parse(const std::string& text) {
    MachineIni ini;
    std::istringstream in(text);
    std::string line;
    Sec* current = nullptr;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        // A comment must start the trimmed line; a ';' later in a line stays part of the value.
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            std::string name = Trim(t.substr(1, t.size() - 2));
            // A repeated header reopens the earlier section, so its keys join that section's
            // entries instead of forming a second one.
            current = nullptr;
            for (auto& s : ini.sections_)
                if (Same(s.name, name)) current = &s;
            if (!current) {
                ini.sections_.push_back(Sec{name, {}});
                current = &ini.sections_.back();
            }
            continue;
        }
        size_t eq = t.find('=');
        // Lines before any header, or without '=', are dropped. The split is at the first '=', so
        // "a=b=c" gives key "a" and value "b=c". Duplicate keys are all stored; lookups find the
        // first.
        if (!current || eq == std::string::npos) continue;
        current->entries.emplace_back(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
    }
    return ini;
}

MachineIni MachineIni::Load(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    // A missing or unreadable file gives an empty ini, not an error.
    if (!f) return MachineIni{};
    std::stringstream ss;
    ss << f.rdbuf();
    return Parse(ss.str());
}

std::string MachineIni::ToText() const {
    std::string out;
    for (const auto& s : sections_) {
        // A blank line goes between sections, not before the first.
        if (!out.empty()) out += "\n";
        out += "[" + s.name + "]\n";
        for (const auto& [k, v] : s.entries) out += k + "=" + v + "\n";
    }
    return out;
}

void MachineIni::Save(const std::filesystem::path& path) const {
    // The text goes to a ".tmp" file renamed over the target, so the file is replaced whole. The
    // inner scope closes the stream, flushing it before the rename.
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << ToText();
    }
    std::filesystem::rename(tmp, path);
}

const MachineIni::Sec* MachineIni::Find(const std::string& section) const {
    for (const auto& s : sections_)
        if (Same(s.name, section)) return &s;
    return nullptr;
}

bool MachineIni::Has(const std::string& section, const std::string& key) const {
    const Sec* s = Find(section);
    if (!s) return false;
    for (const auto& e : s->entries)
        if (Same(e.first, key)) return true;
    return false;
}

std::string MachineIni::Get(const std::string& section, const std::string& key, const std::string& def) const {
    const Sec* s = Find(section);
    if (!s) return def;
    for (const auto& e : s->entries)
        if (Same(e.first, key)) return e.second;
    return def;
}

long long MachineIni::GetInt(const std::string& section, const std::string& key, long long def) const {
    std::string v = Get(section, key);
    if (v.empty()) return def;
    try {
        size_t used = 0;
        // Base 0 reads "0x1F" as 31 and "010" as octal 8. Text after the number is ignored, so
        // "12abc" gives 12. No digits or out of range gives def.
        long long r = std::stoll(v, &used, 0);
        return r;
    } catch (...) {
        return def;
    }
}

double MachineIni::GetDouble(const std::string& section, const std::string& key, double def) const {
    std::string v = Get(section, key);
    if (v.empty()) return def;
    try {
        return std::stod(v);
    } catch (...) {
        return def;
    }
}

bool MachineIni::GetBool(const std::string& section, const std::string& key, bool def) const {
    std::string v = Get(section, key);
    if (v.empty()) return def;
    // Any other non-empty value, such as "0" or "no", gives false, not def.
    return Same(v, "1") || Same(v, "yes") || Same(v, "true") || Same(v, "on");
}

void MachineIni::Set(const std::string& section, const std::string& key, const std::string& value) {
    Sec* s = const_cast<Sec*>(Find(section));
    if (!s) {
        // A new section is appended, so ToText writes it last.
        sections_.push_back(Sec{section, {}});
        s = &sections_.back();
    }
    // Only the first matching key is changed; later duplicates keep their values.
    for (auto& e : s->entries) {
        if (Same(e.first, key)) {
            e.second = value;
            return;
        }
    }
    s->entries.emplace_back(key, value);
}

void MachineIni::Remove(const std::string& section, const std::string& key) {
    Sec* s = const_cast<Sec*>(Find(section));
    if (!s) return;
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
        if (Same(it->first, key)) {
            // Only the first match goes; a duplicate below it then becomes what Get returns.
            s->entries.erase(it);
            return;
        }
    }
}

std::vector<std::pair<std::string, std::string>> MachineIni::Section(const std::string& section) const {
    const Sec* s = Find(section);
    return s ? s->entries : std::vector<std::pair<std::string, std::string>>{};
}

std::vector<std::string> MachineIni::SectionNames() const {
    std::vector<std::string> out;
    for (const auto& s : sections_) out.push_back(s.name);
    return out;
}

}  // namespace host
