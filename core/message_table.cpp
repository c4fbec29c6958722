/*
 * Holds the fixed data behind the message service: the message rows, the list the silent run's
 * dump writes, and the answers given to questions when nobody can answer them. The arrays sit in
 * an unnamed namespace, so other files reach them only through GetMessageTableRows,
 * GetMessageDumpRows and AnswerWithoutPerson. Callers walk the message rows from the first until
 * the row numbered 0. They walk the dump rows by the count kMessageDumpRows and skip rows numbered
 * 0.
 */
#include "core/message_table.h"

namespace {

// Message-box styles: buttons and icon.
constexpr DWORD kMbOk = 0x0, kMbYesNo = 0x4, kMbRetryCancel = 0x5;
// A style is one button value ORed with one icon value. The buttons use the low four bits and the
// icons the next four, so the two never overlap.
constexpr DWORD kMbIconError = 0x10, kMbIconQuestion = 0x20, kMbIconWarning = 0x30, kMbIconInformation = 0x40;
constexpr DWORD kInfo = kMbOk | kMbIconInformation;
constexpr DWORD kWarning = kMbOk | kMbIconWarning;
constexpr DWORD kError = kMbOk | kMbIconError;
// Worked values: kQuestion is 0x4 | 0x20 = 0x24, Yes and No with the question icon. kRetry is 0x5
// | 0x30 = 0x35, Retry and Cancel with the warning icon.
constexpr DWORD kQuestion = kMbYesNo | kMbIconQuestion;
constexpr DWORD kRetry = kMbRetryCancel | kMbIconWarning;
// Rows with the kError style take kErrorTitle as their title; every other row takes kTitle.
constexpr DWORD kTitle = IDS_MESSAGE_TITLE;
constexpr DWORD kErrorTitle = IDS_MESSAGE_ERROR_TITLE;

// A row's number is also the string id of its text, and its name is the symbolic name written
// beside it. The closing row numbered 0 ends any walk that starts at GetMessageTableRows, so new
// rows must go before it or such a walk never reaches them.
const MessageEntry kMessages[] = {
    {2, kTitle, kWarning, u"IDS_MSG_BROWSE_2"},
    {5, kTitle, kWarning, u"IDS_MSG_BROWSE_5"},
    {11, kErrorTitle, kError, u"IDS_MSG_PORT_LIST"},
    {17, kErrorTitle, kError, u"IDS_MSG_UNSUPPORTED_SYSTEM"},
    {18, kTitle, kWarning, u"IDS_MSG_SPOOLWATCH_PRESENT"},
    {22, kErrorTitle, kError, u"IDS_MSG_SCREEN_RESOLUTION"},
    {24, kErrorTitle, kError, u"IDS_MSG_OEM_INF_COPY"},
    {25, kErrorTitle, kError, u"IDS_MSG_SOURCE_FILE_MISSING"},
    {26, kTitle, kWarning, u"IDS_MSG_PRINTER_NAME_INVALID"},
    {27, kTitle, kWarning, u"IDS_MSG_NETWORK_PORT_27"},
    {28, kTitle, kWarning, u"IDS_MSG_NETWORK_PORT_28"},
    {29, kTitle, kWarning, u"IDS_MSG_PRINTER_NAME_CHARS"},
    {30, kTitle, kWarning, u"IDS_MSG_VALUE_RANGE"},
    {31, kTitle, kWarning, u"IDS_MSG_PRINTER_NAME_EMPTY"},
    {32, kTitle, kWarning, u"IDS_MSG_PRINTER_NAME_TOO_LONG"},
    {33, kTitle, kQuestion, u"IDS_MSG_DRIVER_IN_USE_QUESTION"},
    {34, kTitle, kQuestion, u"IDS_MSG_PRINTER_ADD_QUESTION"},
    {37, kTitle, kQuestion, u"IDS_MSG_PRINTER_ADD_37"},
    {39, kTitle, kQuestion, u"IDS_MSG_README_MISSING"},
    {41, kErrorTitle, kError, u"IDS_MSG_INSTALL_STEP_FAILED"},
    {42, kErrorTitle, kError, u"IDS_MSG_JNQ_SETUP_KEY"},
    {45, kErrorTitle, kError, u"IDS_MSG_DELETE_FOLDER"},
    {46, kErrorTitle, kError, u"IDS_MSG_DRIVER_SCAN_FAILED"},
    {49, kErrorTitle, kError, u"IDS_MSG_COMPANION_VERSION"},
    {50, kTitle, kQuestion, u"IDS_MSG_CATALOG_CHECK"},
    {51, kTitle, kWarning, u"IDS_MSG_WINDOWS_INF_CONFLICT"},
    {53, kTitle, kQuestion, u"IDS_MSG_PRINTER_SETTING_DRIVER"},
    {54, kTitle, kQuestion, u"IDS_MSG_PRINTER_SETTING_QUESTION"},
    {55, kTitle, kQuestion, u"IDS_MSG_DRIVER_CONFLICT_55"},
    {56, kTitle, kQuestion, u"IDS_MSG_DRIVER_CONFLICT_56"},
    {57, kTitle, kQuestion, u"IDS_MSG_DRIVER_CONFLICT_57"},
    {58, kTitle, kQuestion, u"IDS_MSG_DRIVER_CONFLICT_58"},
    {60, kErrorTitle, kError, u"IDS_MSG_CUSTOMIZATION_CODE"},
    {111, kTitle, kWarning, u"IDS_MSG_SHARE_NAME_BASE"},
    {112, kTitle, kWarning, u"IDS_MSG_PRINTER_NAME_112"},
    {113, kTitle, kWarning, u"IDS_MSG_PRINTER_NAME_IN_USE"},
    {114, kTitle, kWarning, u"IDS_MSG_PRINTER_NAME_114"},
    {115, kTitle, kWarning, u"IDS_MSG_PRINTER_NAME_115"},
    {125, kTitle, kRetry, u"IDS_MSG_USB_PNP_125"},
    {127, kErrorTitle, kError, u"IDS_MSG_COMPANION_NOBOOT"},
    {131, kTitle, kInfo, u"IDS_MSG_SEARCH_131"},
    {132, kTitle, kInfo, u"IDS_MSG_SEARCH_132"},
    {134, kTitle, kQuestion, u"IDS_MSG_USB_DEVICE_134"},
    {135, kTitle, kQuestion, u"IDS_MSG_USB_DEVICE_135"},
    {148, kErrorTitle, kError, u"IDS_MSG_MEDIA_TYPE"},
    {153, kTitle, kWarning, u"IDS_MSG_NETWORK_SUPPORT"},
    {154, kTitle, kWarning, u"IDS_MSG_LINDQO_PRESENT"},
    {159, kErrorTitle, kError, u"IDS_MSG_INSTALLED_DRIVER"},
    {160, kTitle, kWarning, u"IDS_MSG_FETCHOR_FAILED"},
    {161, kTitle, kQuestion, u"IDS_MSG_PYLE_SERVICE"},
    {162, kTitle, kWarning, u"IDS_MSG_PYLE_SERVICE_CONTROL"},
    {163, kTitle, kWarning, u"IDS_MSG_NETWORK_PRINTER_PATH"},
    {164, kErrorTitle, kError, u"IDS_MSG_DISK_FULL"},
    {165, kTitle, kWarning, u"IDS_MSG_MSI_REBOOT_PENDING"},
    {167, kTitle, kWarning, u"IDS_MSG_PORT_STATE"},
    {168, kTitle, kWarning, u"IDS_MSG_NETWORK_PORT_168"},
    {169, kTitle, kWarning, u"IDS_MSG_NETWORK_PORT_169"},
    {176, kTitle, kQuestion, u"IDS_MSG_IEEE1394_176"},
    {177, kTitle, kQuestion, u"IDS_MSG_IEEE1394_177"},
    {179, kTitle, kRetry, u"IDS_MSG_IEEE1394_PNP"},
    {182, kTitle, kWarning, u"IDS_MSG_NETWORK_PATH_182"},
    {184, kErrorTitle, kError, u"IDS_MSG_KELO_SETUP_184"},
    {185, kTitle, kWarning, u"IDS_MSG_KELO_SETUP_185"},
    {186, kTitle, kQuestion, u"IDS_MSG_CONFIRM_186"},
    {187, kTitle, kQuestion, u"IDS_MSG_ASK_YES_NO"},
    {189, kTitle, kQuestion, u"IDS_MSG_INSTALL_SELECTION"},
    {190, kTitle, kInfo, u"IDS_MSG_INSTALL_TYPE_2"},
    {191, kErrorTitle, kError, u"IDS_MSG_INSTALL_TYPE_3"},
    {192, kTitle, kInfo, u"IDS_MSG_192"},
    {193, kErrorTitle, kError, u"IDS_MSG_193"},
    {194, kTitle, kWarning, u"IDS_MSG_PENDING_REBOOT_194"},
    {195, kTitle, kWarning, u"IDS_MSG_PENDING_REBOOT_195"},
    {198, kErrorTitle, kError, u"IDS_MSG_INIT_PROPERTIES"},
    {300, kTitle, kWarning, u"IDS_MSG_PRINTER_ADD_300"},
    {1108, kTitle, kQuestion, u"IDS_MSG_CONFIRM_1108"},
    {1117, kTitle, kQuestion, u"IDS_MSG_CONNECTED_MODELS_USB_1117"},
    {1118, kTitle, kQuestion, u"IDS_MSG_CONNECTED_MODELS_IEEE1394_1118"},
    {1119, kTitle, kQuestion, u"IDS_MSG_CONNECTED_MODELS_1119"},
    {1121, kTitle, kQuestion, u"IDS_MSG_KELO_ICF_1121"},
    {1122, kTitle, kQuestion, u"IDS_MSG_KELO_ICF_1122"},
    {1150, kTitle, kQuestion, u"IDS_MSG_USB_ADDED_DRIVER_1150"},
    {1151, kTitle, kQuestion, u"IDS_MSG_KELO_ICF_1151"},
    {1152, kTitle, kQuestion, u"IDS_MSG_KELO_ICF_1152"},
    {1219, kTitle, kQuestion, u"IDS_MSG_USB_ADDED_DRIVER"},
    {1220, kTitle, kQuestion, u"IDS_MSG_USB_ADDED_DRIVER_1220"},
    {1221, kErrorTitle, kError, u"IDS_MSG_DRIVER_SET_MISSING"},
    {1500, kTitle, kQuestion, u"IDS_MSG_INSTALL_COMPLETE_1500"},
    {2602, kErrorTitle, kError, u"IDS_MSG_2602"},
    {2603, kTitle, kQuestion, u"IDS_MSG_2603"},
    {2604, kTitle, kQuestion, u"IDS_MSG_2604"},
    {2605, kTitle, kQuestion, u"IDS_MSG_2605"},
    {2606, kErrorTitle, kError, u"IDS_MSG_2606"},
    {2607, kTitle, kQuestion, u"IDS_MSG_2607"},
    {2612, kErrorTitle, kError, u"IDS_MSG_INSTALLED_DRIVER_2612"},
    {2613, kTitle, kQuestion, u"IDS_MSG_CONNECTED_MODELS_2613"},
    {2615, kTitle, kQuestion, u"IDS_MSG_CONNECTED_MODELS_USB_2615"},
    {2616, kTitle, kQuestion, u"IDS_MSG_CONNECTED_MODELS_IEEE1394_2616"},
    {2614, kErrorTitle, kError, u"IDS_MSG_DRIVER_IN_USE"},
    {2617, kErrorTitle, kError, u"IDS_MSG_OUT_OF_MEMORY"},
    {2618, kTitle, kQuestion, u"IDS_MSG_CONFIRM_2618"},
    {2702, kErrorTitle, kError, u"IDS_MSG_UNEXPECTED_EXCEPTION"},
    {9027, kTitle, kInfo, u"IDS_MSG_SEARCH_9027"},
    {9028, kTitle, kWarning, u"IDS_MSG_SEARCH_9028"},
    {9029, kTitle, kWarning, u"IDS_MSG_SEARCH_9029"},
    {9032, kTitle, kWarning, u"IDS_MSG_SEARCH_9032"},
    {9033, kTitle, kWarning, u"IDS_MSG_SEARCH_9033"},
    {9034, kTitle, kWarning, u"IDS_MSG_SEARCH_9034"},
    {9036, kTitle, kInfo, u"IDS_MSG_SEARCH_9036"},
    {9037, kTitle, kWarning, u"IDS_MSG_SEARCH_9037"},
    {9038, kTitle, kWarning, u"IDS_MSG_ADDRESS_INVALID"},
    {9042, kTitle, kWarning, u"IDS_MSG_SEARCH_9042"},
    {9043, kTitle, kQuestion, u"IDS_MSG_FIREWALL_RPC_9043"},
    {9044, kTitle, kWarning, u"IDS_MSG_FIREWALL_RPC_9044"},
    {9046, kTitle, kQuestion, u"IDS_MSG_SEARCH_APPLY_9046"},
    {9049, kTitle, kQuestion, u"IDS_MSG_FIREWALL_9049"},
    {9050, kTitle, kWarning, u"IDS_MSG_FIREWALL_9050"},
    {9051, kTitle, kQuestion, u"IDS_MSG_FIREWALL_9051"},
    {9052, kTitle, kInfo, u"IDS_MSG_9052"},
    {9053, kErrorTitle, kError, u"IDS_MSG_9053"},
    {9054, kTitle, kQuestion, u"IDS_MSG_FIREWALL_HELPER"},
    {9057, kErrorTitle, kError, u"IDS_MSG_ENUM_PRINTERS"},
    {0, 0, 0, u""},
};

// The array is sized by kMessageDumpRows, so more than 22 initializers fail to compile. With
// fewer, the rest are zero-initialized, count as rows numbered 0 and are skipped like the explicit
// 0 row here. Each other row repeats the number and name of a kMessages row.
const MessageDumpEntry kDump[kMessageDumpRows] = {
    {17, u"IDS_MSG_UNSUPPORTED_SYSTEM"},
    {25, u"IDS_MSG_SOURCE_FILE_MISSING"},
    {33, u"IDS_MSG_DRIVER_IN_USE_QUESTION"},
    {34, u"IDS_MSG_PRINTER_ADD_QUESTION"},
    {37, u"IDS_MSG_PRINTER_ADD_37"},
    {41, u"IDS_MSG_INSTALL_STEP_FAILED"},
    {45, u"IDS_MSG_DELETE_FOLDER"},
    {46, u"IDS_MSG_DRIVER_SCAN_FAILED"},
    {55, u"IDS_MSG_DRIVER_CONFLICT_55"},
    {56, u"IDS_MSG_DRIVER_CONFLICT_56"},
    {57, u"IDS_MSG_DRIVER_CONFLICT_57"},
    {58, u"IDS_MSG_DRIVER_CONFLICT_58"},
    {0, u""},
    {159, u"IDS_MSG_INSTALLED_DRIVER"},
    {161, u"IDS_MSG_PYLE_SERVICE"},
    {164, u"IDS_MSG_DISK_FULL"},
    {1221, u"IDS_MSG_DRIVER_SET_MISSING"},
    {2612, u"IDS_MSG_INSTALLED_DRIVER_2612"},
    {2614, u"IDS_MSG_DRIVER_IN_USE"},
    {2702, u"IDS_MSG_UNEXPECTED_EXCEPTION"},
    {9053, u"IDS_MSG_9053"},
    {9057, u"IDS_MSG_ENUM_PRINTERS"},
};

// The questions' answers without a person, and why.
constexpr INT kOk = 1, kCancel = 2, kYes = 6, kNo = 7, kNoAnswer = 0;
// One row per question: the message number and the value returned for it.
struct UnattendedAnswer {
    DWORD number;
    INT answer;
};
// AnswerWithoutPerson searches these rows from the top and returns the first match, so an earlier
// row shadows a later one with the same number. The values are the box's return codes: 1 OK, 2
// Cancel, 6 Yes, 7 No. The value 0 is no button at all. Each Yes/No and Retry/Cancel row of
// kMessages has an entry here.
const UnattendedAnswer kWithoutPerson[] = {
    // "... Do you want to stop the installation?": Yes stops the run before
    // it changes more; No goes on without the driver or printer (33 stops
    // either way).
    {33, kYes}, {34, kYes}, {37, kYes}, {55, kYes}, {56, kYes}, {57, kYes}, {58, kYes},
    // "Do you want to cancel the installation?" (the wizard's Cancel): Yes.
    {187, kYes},
    // Whether to resume an interrupted run: Yes changes the machine, No
    // deletes the restore data and installs afresh. Not answered.
    {2603, kNoAnswer},
    // "... Do you want to resume it?" after printers were skipped: No, and the
    // questions that follow (delete the kept data? No) keep them; the run ends.
    {2607, kNo}, {2604, kNo}, {2605, kNo},
    // Questions whose Yes goes on, installs, allows or restarts: No.
    {39, kNo},    {50, kNo},    {53, kNo},    {54, kNo},    {134, kNo},   {135, kNo},   {161, kNo},
    {176, kNo},   {177, kNo},   {186, kNo},   {189, kNo},   {1108, kNo},  {1117, kNo},  {1118, kNo},
    {1119, kNo},  {1121, kNo},  {1122, kNo},  {1150, kNo},  {1151, kNo},  {1152, kNo},  {1219, kNo},
    {1220, kNo},  {1500, kNo},  {2613, kNo},  {2615, kNo},  {2616, kNo},  {2618, kNo},  {9043, kNo},
    {9046, kNo},  {9049, kNo},  {9051, kNo},  {9054, kNo},
    // "... Choose Retry to wait again.": Cancel ends the wait for the cable.
    {125, kCancel}, {179, kCancel},
};

}  // namespace

// Worked cases: 2607 finds its row and returns 7 (No). 125 returns 2, the Cancel of its
// Retry/Cancel box. 2603 returns 0. 11 is an error with only OK, has no row and falls through to
// 1.
INT AnswerWithoutPerson(DWORD number) {
    for (const UnattendedAnswer& row : kWithoutPerson)
        if (row.number == number) return row.answer;
    // A message that only informs (every question has its row above).
    return kOk;
}

// Both return the first element of a constant array with static storage, so the pointer stays
// valid for the whole run and is never freed.
const MessageEntry* GetMessageTableRows() { return kMessages; }
const MessageDumpEntry* GetMessageDumpRows() { return kDump; }
