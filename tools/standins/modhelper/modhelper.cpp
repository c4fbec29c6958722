// Stand-in for the driver set's module helper library: its test answers
// whether the firewall question is still to be asked, and its two finishing
// calls go into the machine's journal (kind "modhelper") as "finish yes" or
// "finish no".
//
// Knob, machine.ini:
//   [ModuleHelper]
//   Answered=1     the test answers 1 (no question needed); default 0
#include <string>

#include "engine/firewall_helper_exports.h"
#include "host/machine/machine.h"

#define MODHELPER_EXPORT extern "C" __attribute__((visibility("default")))

MODHELPER_EXPORT INT ModHlpIsAnswered() {
    const std::string answered = host::Machine::Current().Ini().Get("ModuleHelper", "Answered");
    host::Journal("modhelper", "test");
    return answered == "1" ? 1 : 0;
}

MODHELPER_EXPORT INT ModHlpFinishYes() {
    host::Journal("modhelper", "finish yes");
    return 1;
}

MODHELPER_EXPORT INT ModHlpFinishNo() {
    host::Journal("modhelper", "finish no");
    return 1;
}

#undef MODHELPER_EXPORT
