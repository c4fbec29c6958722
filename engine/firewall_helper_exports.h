// The exports of the driver set's two firewall helper libraries, as the
// firewall steps look them up and as the stand-in libraries define them:
//   the module helper library (<module>Hlp.dll): a test that answers non-zero
//     when no question is needed, and one finishing call per answer;
//   the firewall helper library of platform 210 (<module>Fw.dll): two readiness
//     tests (non-zero = ready), the authorised-program calls (add, query,
//     remove), the module exception's state (0 none, 1 listed but disabled,
//     2 listed and enabled) and its application. Changes answer non-zero on
//     success; QueryApplication answers 0 not listed, 1 listed but disabled
//     (anything else: listed and enabled, or unknown).
// Module names reach the platform-210 library in lower case.
#pragma once

#include "host/base/types.h"

namespace fwhelper {

// Module helper library.
using TestFn = INT (*)();
using FinishFn = INT (*)();
inline constexpr char kModuleTest[] = "ModHlpIsAnswered";
inline constexpr char kModuleAnswerYes[] = "ModHlpFinishYes";
inline constexpr char kModuleAnswerNo[] = "ModHlpFinishNo";

// Firewall helper library of platform 210.
using ReadyFn = INT (*)();
using AddApplicationFn = INT (*)(LPCWSTR imagePath, LPCWSTR name, INT enable);
using QueryApplicationFn = INT (*)(LPCWSTR imagePath);
using RemoveApplicationFn = INT (*)(LPCWSTR imagePath);
using ModuleStateFn = INT (*)(LPCWSTR moduleName);
using ApplyModuleExceptionFn = INT (*)(LPCWSTR moduleName, LPCWSTR productName, INT enable);
inline constexpr char kReady[] = "FwHlpIsReady";
inline constexpr char kReady2[] = "FwHlpIsServiceReady";
inline constexpr char kAddApplication[] = "FwHlpAddApplication";
inline constexpr char kQueryApplication[] = "FwHlpQueryApplication";
inline constexpr char kRemoveApplication[] = "FwHlpRemoveApplication";
inline constexpr char kModuleState[] = "FwHlpGetModuleExceptionState";
inline constexpr char kApplyModuleException[] = "FwHlpApplyModuleException";

}  // namespace fwhelper
