// pegen: writes fixture files.
//   pegen OUT.dll [--file-version A.B.C.D] [--product-version A.B.C.D]
//                 [--string Name=Value]... [--language 0409] [--codepage 04b0]
//                 [--no-translation] [--no-strings] [--no-version] [--size BYTES]
//   pegen --szdd IN OUT      (SZDD-compress IN into OUT, e.g. x.dll -> x.dl_)
//   pegen --icc OUT.icc DESCRIPTION   (an RGB display colour profile)
// --size pads the image with an overlay to at least BYTES bytes.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/pegen/pegen.h"

namespace {

// Returns 2, so any parse error can end main with `return Usage();`.
int Usage() {
    std::cerr << "usage: pegen OUT.dll [--file-version A.B.C.D] [--product-version A.B.C.D] [--string Name=Value]...\n"
                 "             [--language 0409] [--codepage 04b0] [--no-translation] [--no-strings] [--no-version]\n"
                 "             [--size BYTES]\n"
                 "       pegen --szdd IN OUT\n"
                 "       pegen --icc OUT.icc DESCRIPTION\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Only exactly three arguments select this mode; --szdd with any other count reaches the
    // option check below and prints the usage text.
    if (args.size() == 3 && args[0] == "--szdd") {
        std::ifstream in(args[1], std::ios::binary);
        if (!in) {
            std::cerr << "pegen: cannot read " << args[1] << "\n";
            return 1;
        }
        std::stringstream data;
        data << in.rdbuf();
        // The last character of the input's file name goes into the header, so x.dll gives 'l'. A
        // path with no file name gives a null character.
        std::string name = std::filesystem::path(args[1]).filename().string();
        return pegen::WriteBytes(args[2], pegen::SzddCompress(data.str(), name.empty() ? '\0' : name.back())) ? 0 : 1;
    }
    if (args.size() == 3 && args[0] == "--icc") return pegen::WriteBytes(args[1], pegen::MakeIccProfile(args[2])) ? 0 : 1;
    // From here on, args[0] is the output path, so it must not look like an option.
    if (args.empty() || args[0].rfind("--", 0) == 0) return Usage();
    std::uint64_t size = 0;
    pegen::VersionInfo info;
    bool withVersion = true;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // next() moves i onto the value. An option given last without a value leaves v null and
        // ends in the usage text.
        auto next = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
        const std::string* v = nullptr;
        if (a == "--no-version") {
            withVersion = false;
        } else if (a == "--no-translation") {
            info.translation = false;
        } else if (a == "--no-strings") {
            info.stringTable = false;
        } else if (a == "--file-version" && (v = next())) {
            if (!pegen::ParseVersion(*v, info.fileVersion)) return Usage();
        } else if (a == "--product-version" && (v = next())) {
            if (!pegen::ParseVersion(*v, info.productVersion)) return Usage();
        } else if (a == "--language" && (v = next())) {
            // Read as hex, so 0407 means 0x0407; the codepage is read the same way.
            info.language = static_cast<std::uint16_t>(std::stoul(*v, nullptr, 16));
        } else if (a == "--codepage" && (v = next())) {
            info.codepage = static_cast<std::uint16_t>(std::stoul(*v, nullptr, 16));
        } else if (a == "--size" && (v = next())) {
            // Decimal byte count.
            size = std::stoull(*v);
        } else if (a == "--string" && (v = next())) {
            size_t eq = v->find('=');
            if (eq == std::string::npos) return Usage();
            // Splits at the first '=', so a value may itself contain '='.
            info.strings.emplace_back(v->substr(0, eq), v->substr(eq + 1));
        } else {
            return Usage();
        }
    }
    std::optional<pegen::VersionInfo> version;
    // With --no-version, the other version options are still parsed but not used.
    if (withVersion) version = info;
    // The first image gives the base size. The second adds exactly the shortfall as overlay, which
    // moves nothing, so the file is exactly BYTES long: a 1024-byte image with --size 4096 gets
    // 3072 overlay bytes. A smaller --size leaves the image unchanged.
    std::string image = pegen::MakePe(version);
    if (image.size() < size) image = pegen::MakePe(version, size - image.size());
    if (!pegen::WriteBytes(args[0], image)) {
        std::cerr << "pegen: cannot write " << args[0] << "\n";
        return 1;
    }
    return 0;
}
