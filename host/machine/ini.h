// machine.ini: a plain UTF-8 INI file with the machine's identity and the knobs
// of the simulation. Sections and keys compare without regard to case; order is
// kept on save.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace host {

class MachineIni {
public:
    MachineIni() = default;
    static MachineIni Parse(const std::string& text);
    static MachineIni Load(const std::filesystem::path& path);  // empty when missing
    void Save(const std::filesystem::path& path) const;
    std::string ToText() const;

    bool Has(const std::string& section, const std::string& key) const;
    std::string Get(const std::string& section, const std::string& key, const std::string& def = "") const;
    long long GetInt(const std::string& section, const std::string& key, long long def = 0) const;  // decimal or 0x hex
    double GetDouble(const std::string& section, const std::string& key, double def = 0) const;
    bool GetBool(const std::string& section, const std::string& key, bool def = false) const;  // 1/yes/true/on
    void Set(const std::string& section, const std::string& key, const std::string& value);
    void Remove(const std::string& section, const std::string& key);
    // The keys of a section, in file order, with their values.
    std::vector<std::pair<std::string, std::string>> Section(const std::string& section) const;
    std::vector<std::string> SectionNames() const;

private:
    struct Sec {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const Sec* Find(const std::string& section) const;
    std::vector<Sec> sections_;
};

}  // namespace host
