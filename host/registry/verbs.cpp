// machine reg import|export|query|set|delete|inject
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host/base/utf.h"
#include "host/machine/cli.h"
#include "host/registry/regfile.h"

namespace host::reg {
namespace {

constexpr const char* kUsage =
    "reg import FILE | export KEY [FILE] | query KEY [VALUE] | set KEY VALUE TYPE DATA | delete KEY [VALUE]\n"
    "      | inject create|set KEY [ERROR] [--count N]\n"
    "      the registry in .reg form; KEY is HKLM\\..., HKCU\\..., HKCR, HKU or HKCC; VALUE @ is the default value;\n"
    "      DATA of REG_MULTI_SZ separates items with \\0, numbers are decimal or 0x hex, binary is hex bytes;\n"
    "      inject: creating the key (under HKLM, HKCU or HKU), or setting a value of it, fails with ERROR\n"
    "      (default 5, access denied) the next N times (default: always)";

// Splits KEY into a root handle and the path below it. On an unknown root it prints the text and
// returns false, and every caller then ends with exit 2 rather than the exit 1 used for failures
// on a known key.
bool Key(const std::string& text, HKEY& root, std::u16string& path) {
    if (SplitRootPath(Utf8ToUtf16(text), root, path)) return true;
    std::cerr << "machine reg: unknown root key in '" << text << "'\n";
    return false;
}

// A lone @ selects the value with the empty name, which is the default value. Any other text is
// taken as the name itself.
std::u16string ValueName(const std::string& text) { return text == "@" ? u"" : Utf8ToUtf16(text); }

// Shared by export, query and delete: a missing key or value ends the verb with exit 1 after this
// message.
int NotFound() {
    std::cerr << "machine reg: the key or value does not exist\n";
    return 1;
}

// The data of `reg set` in the value's byte form; BadArgument when they cannot be read as `type`.
Blob ParseData(DWORD type, const std::string& text) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: return Sz(Utf8ToUtf16(text));
        case REG_MULTI_SZ: {
            std::vector<std::u16string> items;
            size_t start = 0;
            // Splits on the two characters backslash and 0, not on a NUL byte. "a\0b" gives items
            // a and b, "a\0" gives a and an empty item, and empty DATA gives no items because the
            // loop is skipped.
            while (start <= text.size() && !text.empty()) {
                size_t cut = text.find("\\0", start);
                if (cut == std::string::npos) cut = text.size();
                items.push_back(Utf8ToUtf16(text.substr(start, cut - start)));
                start = cut + 2;
            }
            return MultiSz(items);
        }
        case REG_DWORD: return Dword(static_cast<DWORD>(cli::Unsigned(text, "DATA", 0xFFFFFFFFu)));
        case REG_QWORD: return Qword(cli::Unsigned(text, "DATA"));
        // Every type not named above takes its data as hex bytes, including REG_BINARY, REG_NONE
        // and any type given as a number.
        default: {
            // Hex bytes, two digits each, optionally separated by commas or blanks.
            Blob data;
            for (size_t i = 0; i < text.size();) {
                if (text[i] == ',' || text[i] == ' ') {
                    ++i;
                    continue;
                }
                // Each byte needs two hex digits in a row. "01,ab" gives 0x01 0xab, while "1ab"
                // pairs 1a and then fails on the lone b; a separator between the two digits of one
                // byte fails as well.
                if (i + 1 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
                    !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
                    throw cli::BadArgument("DATA '" + text + "' is not hex bytes (such as 01ab or 01,ab)");
                data.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
                i += 2;
            }
            // DATA that is empty, or holds only separators, yields an empty blob.
            return data;
        }
    }
}

// Reads the whole file as raw bytes and hands it to ImportText. An empty result from ImportText
// means success; any other result is its message, printed with the file name, and the command
// exits 1.
int Import(const std::vector<std::string>& args) {
    if (args.size() != 1) return cli::Usage("reg");
    std::ifstream f(args[0], std::ios::binary);
    if (!f) {
        std::cerr << "machine reg import: cannot read " << args[0] << "\n";
        return 1;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    std::string err = ImportText(ss.str());
    if (!err.empty()) {
        std::cerr << "machine reg import: " << args[0] << ": " << err << "\n";
        return 1;
    }
    return 0;
}

int Export(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return cli::Usage("reg");
    HKEY root;
    std::u16string path;
    if (!Key(args[0], root, path)) return 2;
    std::string text = ExportText(root, path);
    // An empty export is taken to mean the key does not exist. Without FILE the text goes to
    // standard output.
    if (text.empty()) return NotFound();
    if (args.size() == 1) {
        std::cout << text;
        return 0;
    }
    std::ofstream f(args[1], std::ios::binary | std::ios::trunc);
    f << text;
    // This one check after writing also catches a file that could not be opened, because writing
    // to a failed stream leaves it failed.
    if (!f) {
        std::cerr << "machine reg export: cannot write " << args[1] << "\n";
        return 1;
    }
    return 0;
}

// Formats one value as an indented line: the name, or (Default) for the empty name, then the type
// name, then the data as DisplayData shows it, separated by four spaces.
std::string Line(const Value& v) {
    return "    " + (v.name.empty() ? std::string("(Default)") : Utf16ToUtf8(v.name)) + "    " + TypeName(v.type) +
           "    " + DisplayData(v.type, v.data);
}

int Query(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return cli::Usage("reg");
    HKEY root;
    std::u16string path;
    if (!Key(args[0], root, path)) return 2;
    // The key as printed, rebuilt from the root's name and the path, so a bare root prints only
    // its name.
    std::string shown = Utf16ToUtf8(path.empty() ? RootName(root) : RootName(root) + u"\\" + path);
    if (args.size() == 2) {
        auto v = Get(root, path, ValueName(args[1]));
        if (!v) return NotFound();
        std::cout << shown << "\n" << Line(*v) << "\n";
        return 0;
    }
    // Checked first so that an existing key with no values and no subkeys still prints its own
    // name and exits 0. The blank line comes only when there are subkeys.
    if (!KeyExists(root, path)) return NotFound();
    std::cout << shown << "\n";
    for (const auto& v : Values(root, path)) std::cout << Line(v) << "\n";
    auto subs = SubKeys(root, path);
    if (!subs.empty()) std::cout << "\n";
    for (const auto& sub : subs) std::cout << shown << "\\" << Utf16ToUtf8(sub) << "\n";
    return 0;
}

int Set(const std::vector<std::string>& args) {
    if (args.size() != 4) return cli::Usage("reg");
    HKEY root;
    std::u16string path;
    if (!Key(args[0], root, path)) return 2;
    DWORD type = REG_NONE;
    if (!ParseTypeName(args[2], type))
        throw cli::BadArgument("TYPE '" + args[2] +
                               "' is not a type name (REG_SZ, REG_DWORD ...) or a number from 0 to 4294967295");
    // ParseData runs before Put is called, so a BadArgument thrown for unreadable DATA leaves the
    // registry unchanged.
    LSTATUS rc = Put(root, path, ValueName(args[1]), type, ParseData(type, args[3]));
    if (rc != ERROR_SUCCESS) {
        std::cerr << "machine reg set: " << Problem(rc) << "\n";
        return 1;
    }
    return 0;
}

int Delete(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return cli::Usage("reg");
    HKEY root;
    std::u16string path;
    if (!Key(args[0], root, path)) return 2;
    // Only deleting a whole root is refused. Deleting a value directly under a root goes ahead,
    // and deleting a key goes through DeleteTree.
    if (args.size() == 1 && path.empty()) {
        std::cerr << "machine reg delete: a root key cannot be deleted\n";
        return 1;
    }
    LSTATUS rc = args.size() == 2 ? DeleteValue(root, path, ValueName(args[1])) : DeleteTree(root, path);
    if (rc == ERROR_FILE_NOT_FOUND) return NotFound();
    if (rc != ERROR_SUCCESS) {
        std::cerr << "machine reg delete: " << Problem(rc) << "\n";
        return 1;
    }
    return 0;
}

int Inject(std::vector<std::string> args) {
    // --count is taken out of args first, so the positions below see only create|set, KEY and
    // ERROR. Its default of -1 is the "always" of the usage text, and Signed receives -1 and
    // INT32_MAX as bounds.
    const std::string count = cli::TakeOption(args, "--count", "-1");
    if ((args.size() != 2 && args.size() != 3) || (args[0] != "create" && args[0] != "set")) return cli::Usage("reg");
    HKEY root;
    std::u16string path;
    if (!Key(args[1], root, path)) return 2;
    // Without ERROR the code is ERROR_ACCESS_DENIED (5). A given ERROR is read as an unsigned
    // 32-bit number and cast to LSTATUS.
    const auto error = args.size() == 3 ? cli::Unsigned(args[2], "ERROR", 0xFFFFFFFFu) : ERROR_ACCESS_DENIED;
    InjectRefusal(args[0], root, path, static_cast<LSTATUS>(error),
                  static_cast<int>(cli::Signed(count, "--count", -1, INT32_MAX)));
    return 0;
}

int Reg(const std::vector<std::string>& argsIn) {
    if (argsIn.empty()) return cli::Usage("reg");
    // argsIn[0] picks the verb and args holds everything after it; an unknown or missing verb gets
    // the usage.
    std::vector<std::string> args(argsIn.begin() + 1, argsIn.end());
    const std::string& sub = argsIn[0];
    if (sub == "import") return Import(args);
    if (sub == "export") return Export(args);
    if (sub == "query") return Query(args);
    if (sub == "set") return Set(args);
    if (sub == "delete") return Delete(args);
    if (sub == "inject") return Inject(args);
    return cli::Usage("reg");
}

// Registers the reg verb with its usage text during static initialisation.
cli::VerbRegistrar g_reg("reg", kUsage, Reg);

}  // namespace
}  // namespace host::reg
