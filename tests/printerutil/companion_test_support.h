// Support of the companion tests: a machine with a work folder and InsDrv.ini,
// the installer operations' service calls recorded, the shared printer list's
// header, and the companions' setups and tools as small programs of the
// machine (shell scripts that write their result files and keys and exit with
// a chosen code).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "records/printer_object_list.h"
#include "spooler/installer_ops_proxy.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace putest {

// The installer operations' companion services: each call recorded, the
// answers set by the test.
class CompanionOps : public CInstallerOpsProxyEx {
public:
    INT ControlLindqoService(INT start) override { return Record("lindqo", start, lindqo); }
    INT ControlKeloService(INT start) override { return Record("kelo", start, kelo); }
    INT ControlPyleService(INT start) override { return Record("pyle", start, pyle); }
    INT Record(const std::string& name, INT start, INT answer) {
        calls.push_back(name + "(" + std::to_string(start) + ")");
        return answer;
    }
    INT lindqo = 1, kelo = 1, pyle = 1;
    std::vector<std::string> calls;
};

class CompanionTest : public PrinterUtilTest {
protected:
    static constexpr const char16_t* kTemp = u"C:\\Program Files\\Ordal\\InstTemp\\";
    static constexpr const char16_t* kSource = u"C:\\Medium\\";

    void SetUp() override {
        PrinterUtilTest::SetUp();
        Set(u"TEMPPATH", kTemp);
        Set(u"SOURCEDIR", kSource);
        Set(u"ProgramFilesFolder", u"C:\\Program Files\\");
        Set(u"WindowsFolder", u"C:\\Windows\\");
        list_.SetServices(&listServices_);
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        Site().printerList = &list_;
        Site().installerOps = &ops_;
        std::filesystem::create_directories(Linux(kTemp));
        InsDrv("");
        g_LastInstallError = 0;
    }

    std::filesystem::path Linux(const std::u16string& path) { return M().Linux(host::U8(path)); }
    void Write(const std::u16string& path, const std::string& bytes) { testsupport::WriteFile(Linux(path), bytes); }
    std::string Read(const std::u16string& path) { return testsupport::ReadFile(Linux(path)); }
    bool Exists(const std::u16string& path) { return std::filesystem::exists(Linux(path)); }
    // InsDrv.ini of the work folder with these lines.
    void InsDrv(const std::string& text) { Write(std::u16string(kTemp) + u"InsDrv.ini", text); }
    std::u16string Header(SIZE_T offset) { return reinterpret_cast<const WCHAR*>(list_.GetView() + offset); }

    static std::string Tool() {
        const char* tool = std::getenv("MACHINE_TOOL");
        return tool && *tool ? tool : (testsupport::BuildDir() / "tools" / "machine").string();
    }
    // A program of the machine: a shell script with these lines.
    void Program(const std::u16string& path, const std::string& body) {
        Write(path, "#!/bin/sh\nM=\"" + Tool() + "\"\nC=\"$HOST_MACHINE/drives/c\"\n" + body);
        std::filesystem::permissions(Linux(path), std::filesystem::perms::owner_all);
    }
    // Registry values as `machine reg` reads and writes them.
    static std::string SetValue(const std::string& key, const std::string& name, const std::string& data) {
        return "\"$M\" reg set '" + key + "' '" + name + "' REG_SZ '" + data + "' >/dev/null\n";
    }
    std::string Query(const std::string& key, const std::string& name) {
        const auto r = testsupport::MachineTool({"reg", "query", key, name});
        return r.exitCode == 0 ? r.out : "";
    }
    void Reg(const std::string& key, const std::string& name, const std::string& data) {
        ASSERT_EQ(testsupport::MachineTool({"reg", "set", key, name, "REG_SZ", data}).exitCode, 0) << key;
    }
    void Unreg(const std::string& key) { testsupport::MachineTool({"reg", "delete", key}); }
    // The journal lines of a kind that contain a text.
    static int Journalled(const std::string& kind, const std::string& text) {
        int n = 0;
        for (const auto& e : host::ReadJournal()) n += e.kind == kind && e.text.find(text) != std::string::npos;
        return n;
    }
    std::vector<UINT> MessageIds() {
        std::vector<UINT> ids;
        for (const auto& m : Site().messages) ids.push_back(m.id);
        return ids;
    }

    MappingListServices listServices_{u"U6_COMPANION_LIST"};
    CPrinterObjectListEx list_;
    CompanionOps ops_;
    CPrinterUtilEx util_;
};

}  // namespace putest
