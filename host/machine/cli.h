// The `machine` tool's one command parser. Each host area registers its verbs
// (`reg`, `service`, `printers` ...) with a VerbRegistrar in its own file.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace host::cli {

// Runs a verb; `args` are the words after the verb. Returns the exit code.
// Print results to stdout, errors to stderr.
using VerbFn = int (*)(const std::vector<std::string>& args);

struct VerbRegistrar {
    VerbRegistrar(const char* verb, const char* usage, VerbFn fn);
};

int Main(int argc, char** argv);
// Whether a verb is registered in this program.
bool HasVerb(const std::string& verb);

// Helpers for verbs: the value after `--name` in args (removed), or `def`.
std::string TakeOption(std::vector<std::string>& args, const std::string& name, const std::string& def = "");
bool TakeFlag(std::vector<std::string>& args, const std::string& name);
int Usage(const char* verb);  // prints the verb's usage to stderr, returns 2
// Ends a listing: one that showed nothing says "(none)".
void EndListing(bool shownAny);

// A value given on the command line that a verb cannot use; the tool prints
// "machine VERB: " and the message, and exits with 2.
class BadArgument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Whole numbers for the argument `what`: decimal, or hexadecimal after "0x",
// from `min` to `max`; anything else throws BadArgument naming `what`.
unsigned long long Unsigned(const std::string& text, const std::string& what,
                            unsigned long long max = ~0ULL);
long long Signed(const std::string& text, const std::string& what, long long min, long long max);
// A decimal number not below 0 (seconds, a scale).
double Decimal(const std::string& text, const std::string& what);

}  // namespace host::cli
