// Reading 10,000 keys with GetPrivateProfileStringW from INF-like files of
// 1,000, 10,000 and 100,000 lines: the cost of a lookup stays flat as the file grows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "host/base/utf.h"
#include "host/fs/profile.h"
#include "tests/support/temp_machine.h"

namespace {

// Each generated section is one header line followed by 49 entry lines, so a full section spans 50
// lines.
constexpr int kLinesPerSection = 50;
constexpr int kLookups = 10000;

// A driver INF of `lines` lines: sections of 50 lines with comments and quoted values.
std::string MakeInf(int lines) {
    // The four header lines count toward `lines`. With 1,000 lines the sections get 996 of them:
    // nineteen full sections and a last one cut to 46 lines.
    std::string s = "; Ordal printer driver\r\n[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n";
    int written = 4;
    for (int sec = 0; written < lines; ++sec) {
        s += "[Section" + std::to_string(sec) + "]\r\n";
        ++written;
        for (int k = 0; k < kLinesPerSection - 1 && written < lines; ++k, ++written) {
            // Every tenth entry slot (k = 9, 19, ...) is a comment, so Key9 never exists; the
            // lookups below ask only for keys 0 to 8.
            if (k % 10 == 9)
                s += "; comment " + std::to_string(k) + "\r\n";
            else
                s += "Key" + std::to_string(k) + " = \"value " + std::to_string(sec) + "." + std::to_string(k) + "\"\r\n";
        }
    }
    return s;
}

void BM_ProfileLookups(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    auto machine = std::make_unique<testsupport::TempMachine>();
    testsupport::WriteFile(machine->Linux("C:\\medium\\ordal.inf"), MakeInf(lines));
    const int sections = lines / kLinesPerSection;
    std::vector<std::pair<std::u16string, std::u16string>> keys;
    for (int i = 0; i < kLookups; ++i) {
        // The modulus sections - 1 keeps the last, possibly cut, section out: for 1,000 lines,
        // sections is 20 and sec runs from 0 to 18. std::max keeps the modulus at least 1.
        int sec = (i * 7919) % std::max(1, sections - 1);
        // The key is spelled KEY while the file writes Key, so every hit relies on the profile
        // lookup ignoring case.
        keys.emplace_back(host::U16("Section" + std::to_string(sec)), host::U16("KEY" + std::to_string((i * 31) % 9)));
    }
    WCHAR buf[256];
    for (auto _ : state) {
        DWORD total = 0;
        for (const auto& [section, key] : keys)
            total += GetPrivateProfileStringW(section.c_str(), key.c_str(), u"", buf, 256, u"C:\\medium\\ordal.inf");
        benchmark::DoNotOptimize(total);
        // A total of zero means every lookup missed and only the miss path was timed, so the run
        // is marked failed.
        if (total == 0) state.SkipWithError("no values found");
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

BENCHMARK(BM_ProfileLookups)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
