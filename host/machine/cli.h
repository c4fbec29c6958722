// The `machine` tool's one command parser. Each host area registers its verbs
// (`reg`, `service`, `printers` ...) with a VerbRegistrar in its own file.
#pragma once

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

// Helpers for verbs: the value after `--name` in args (removed), or `def`.
std::string TakeOption(std::vector<std::string>& args, const std::string& name, const std::string& def = "");
bool TakeFlag(std::vector<std::string>& args, const std::string& name);
int Usage(const char* verb);  // prints the verb's usage to stderr, returns 2

}  // namespace host::cli
