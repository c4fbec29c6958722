// TCP/IP port detection and SNMP queries: the device text and the system
// description from real SNMP agents (Debian's snmpd, started unprivileged for
// each test on a loopback address of its own), answers no agent gives from a
// responder of the test's own, the message codec, and tcpmon.ini's patterns.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <filesystem>
#include <thread>

#include "host/fs/files.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/net/winsock.h"
#include "printerutil/snmp_message.h"
#include "printerutil/snmp_socket.h"
#include "spooler/printer_records.h"
#include "tests/printerutil/printer_util_fixture.h"
#include "tests/support/snmp_agent.h"

namespace tcpip_detection_test {

using namespace putest;
using testsupport::WriteFile;

using testsupport::SnmpAgent;

// A responder of the test's own: answers one request with `reply`.
class Responder {
public:
    // Tests SNMP device queries and TCP/IP port detection, starting with the snmp message codec
    // itself. It checks the exact bytes of a GetRequest, and which reply bytes AnswerText accepts
    // as the text of an answer. Device text and system description are then fetched from real
    // agents, each on its own loopback address. Responder binds a UDP socket, registers a host
    // name for its port, and answers exactly one request on a thread; the reply is built from the
    // BER helpers Tlv, Cat, OidElement and Response. The tcpmon.ini tests then check how [Ports]
    // patterns pick a device section and how that section's fields are parsed.
    Responder(const char* name, const char* ip, std::string reply) {
        sock_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr(ip);
        // sin_port is zero, so the system picks a free port; getsockname then reads back the port
        // it chose.
        bind(sock_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        DWORD timeout = 10000;
        // A 10 s receive timeout lets the thread end when no request arrives, so the destructor's
        // join cannot hang.
        setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
        int length = sizeof a;
        getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &length);
        // Registers the name and address with the chosen port as the host's SNMP port, so the
        // utility's request reaches this socket.
        auto tool = testsupport::MachineTool({"net", "host", "add", name, ip, "--snmp-port",
                                              std::to_string(ntohs(a.sin_port))});
        EXPECT_EQ(tool.exitCode, 0) << tool.err;
        // The reply is captured by value, so the thread does not depend on the constructor's
        // argument.
        thread_ = std::thread([this, reply] {
            char buf[4096];
            sockaddr_in from{};
            int len = sizeof from;
            // Receives into a 4096-byte buffer; on timeout or error the thread returns without
            // replying.
            if (recvfrom(sock_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len) < 0) return;
            // Sends the reply once, to the address the request came from.
            sendto(sock_, reply.data(), static_cast<int>(reply.size()), 0, reinterpret_cast<sockaddr*>(&from), len);
        });
    }
    ~Responder() {
        // Joins before closing, so the thread never uses a closed socket.
        if (thread_.joinable()) thread_.join();
        closesocket(sock_);
    }

private:
    SOCKET sock_;
    std::thread thread_;
};

// BER pieces for the answers a test makes.
std::vector<std::uint8_t> Tlv(std::uint8_t tag, const std::vector<std::uint8_t>& content) {
    std::vector<std::uint8_t> out{tag};
    const size_t n = content.size();
    // Short-form length below 0x80, 0x81 plus one byte below 0x100, otherwise 0x82 plus two
    // big-endian bytes; for example, 300 bytes of content give 0x82 0x01 0x2C.
    if (n < 0x80) out.push_back(static_cast<std::uint8_t>(n));
    else if (n < 0x100) out.insert(out.end(), {0x81, static_cast<std::uint8_t>(n)});
    else out.insert(out.end(), {0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n & 0xFF)});
    out.insert(out.end(), content.begin(), content.end());
    return out;
}
std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    // Joins the parts in order into one byte vector.
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
// The object identifier element as the request builder writes it: the
// request of one object ends with it and the NULL value.
std::vector<std::uint8_t> OidElement(const snmp::Oid& oid) {
    // A one-object request with an empty community and request id 0; only the object identifier
    // element inside it is wanted.
    const auto r = snmp::BuildGetRequest("", {oid}, 0);
    for (size_t i = 0; i + 1 < r.size(); ++i)
        if (r[i] == snmp::kObjectId && i + 4 + r[i + 1] == r.size()) return {r.begin() + static_cast<long>(i), r.end() - 2};
    // Empty if no such element is found.
    return {};
}

// A GetResponse as an agent would send it.
std::string Response(std::uint8_t requestId, std::uint8_t errorStatus, const snmp::Oid& oid, std::uint8_t type,
                     const std::string& value) {
    // One variable binding: the object identifier element, then the value as a TLV of the given
    // type.
    const auto binding = Cat({OidElement(oid), Tlv(type, std::vector<std::uint8_t>(value.begin(), value.end()))});
    // The PDU holds the request id, the error status, an error index of 0, and a list of one
    // binding; each integer is a single content byte.
    const auto pdu = Cat({Tlv(snmp::kInteger, {requestId}), Tlv(snmp::kInteger, {errorStatus}), Tlv(snmp::kInteger, {0}),
                          Tlv(snmp::kSequence, Tlv(snmp::kSequence, binding))});
    // The message holds version 0, the community "pub", and the PDU under the GetResponse tag.
    const auto message =
        Tlv(snmp::kSequence, Cat({Tlv(snmp::kInteger, {0}), Tlv(snmp::kOctetString, {'p', 'u', 'b'}),
                                  Tlv(snmp::kGetResponse, pdu)}));
    return std::string(message.begin(), message.end());
}

class SnmpTest : public PrinterUtilTest {
protected:
    void SetUp() override {
        PrinterUtilTest::SetUp();
        // Real agents need real time: three virtual seconds of waiting take 0.6 s.
        M().SetIni("Clock", "Scale", "0.2");
        WSADATA data;
        // Winsock must be started before Responder or the utility create sockets; TearDown calls
        // WSACleanup to match.
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        // SetCommunity writes InsDrv.ini into this same C:\Work folder.
        Set(u"TEMPPATH", u"C:\\Work\\");
    }
    void TearDown() override {
        WSACleanup();
        PrinterUtilTest::TearDown();
    }
    // Each agent gets its own folder under the machine folder.
    std::filesystem::path AgentFolder(const char* name) { return M().Folder() / "agents" / name; }
    void SetCommunity(const std::string& community) {
        WriteFile(M().Linux("C:\\Work\\InsDrv.ini"), "[Installer Info]\r\nSnmpReadCommunity=" + community + "\r\n");
    }
    std::u16string DeviceText(const char16_t* address) {
        // Converts the utility's CString to a std::u16string by way of UTF-8.
        return host::U16(host::U8(util_.GetSnmpDeviceText(address).Str()));
    }
    CPrinterUtilEx util_;
};

TEST(SnmpMessage, TheRequestIsTheFortyEightBytesPrintersExpect) {
    const auto request = snmp::BuildGetRequest("ABCDEFGHIJ", {snmp::MakerDeviceTextOid()}, 0);
    // Outer SEQUENCE of 0x2E (46) bytes, so 48 bytes in all. The enterprise arc takes two base-128
    // bytes: the high bits with the continuation bit 0x80, then the low 7 bits. The message ends
    // with the NULL value 05 00.
    const std::vector<std::uint8_t> expected = {
        0x30, 0x2E, 0x02, 0x01, 0x00, 0x04, 0x0A, 'A',  'B',  'C',  'D',  'E',  'F',  'G',  'H',  'I',
        'J',  0xA0, 0x1D, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x12, 0x30, 0x10,
        0x06, 0x0C, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x80 | (snmp::kMakerEnterprise >> 7),
        snmp::kMakerEnterprise & 0x7F, 0x01, 0x01, 0x01, 0x04, 0x00, 0x05, 0x00};
    EXPECT_EQ(request, expected);
    // The default community is 10 characters, which is why the request above is 48 bytes long.
    EXPECT_EQ(std::string(snmp::kDefaultReadCommunity).size(), 10u);
    // Another community length changes only the lengths that follow from it.
    const auto shorter = snmp::BuildGetRequest("public", {snmp::MakerDeviceTextOid()}, 0);
    // "public" is 4 bytes shorter than the 10-byte community, so the request is 44 bytes. The
    // outer length becomes 0x2A and the community's length byte becomes 6.
    ASSERT_EQ(shorter.size(), 44u);
    EXPECT_EQ(shorter[1], 0x2A);
    EXPECT_EQ(shorter[6], 6);
    // After the community (7 + 6 bytes here, 7 + 10 above), the bytes are identical.
    EXPECT_TRUE(std::equal(shorter.begin() + 13, shorter.end(), expected.begin() + 17));
    // A community too long for the short form gets long-form lengths.
    const auto longer = snmp::BuildGetRequest(std::string(200, 'c'), {snmp::SysDescrOid()}, 0);
    // A 200-byte community needs long-form lengths, and decoding must still recover it whole.
    auto decoded = snmp::Decode(longer.data(), longer.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->community, std::string(200, 'c'));
}

TEST(SnmpMessage, OnlyTheAnswerToTheRequestGivesAText) {
    const snmp::Oid asked = snmp::MakerDeviceTextOid();
    const std::string good = Response(0, 0, asked, snmp::kOctetString, "Ordal LP 1200");
    // 300 bytes of value makes Tlv use the two-byte 0x82 length form.
    const std::string longValue(300, 'v');
    // The request carries the GetRequest tag, so it must not be taken for an answer.
    const auto request = snmp::BuildGetRequest("pub", {asked}, 0);
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> text;
    } cases[] = {
        {"the answer", good, "Ordal LP 1200"},
        {"long-form lengths", Response(0, 0, asked, snmp::kOctetString, longValue), longValue},
        {"truncated", good.substr(0, good.size() - 3), std::nullopt},
        {"a byte too many", good + "x", std::nullopt},
        {"another request id", Response(5, 0, asked, snmp::kOctetString, "x"), std::nullopt},
        {"an error status", Response(0, 2, asked, snmp::kOctetString, "x"), std::nullopt},
        {"another object", Response(0, 0, snmp::SysDescrOid(), snmp::kOctetString, "x"), std::nullopt},
        {"an integer", Response(0, 0, asked, snmp::kInteger, "\x01"), std::nullopt},
        {"no value", Response(0, 0, asked, snmp::kNull, ""), std::nullopt},
        {"the request itself", std::string(request.begin(), request.end()), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // AnswerText is given the request id 0 and the asked object; each case's expected text, or
        // nullopt, is listed with it.
        EXPECT_EQ(snmp::AnswerText(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), 0, asked),
                  c.text)
            << c.what;
    }
}

TEST(SnmpMessage, ObjectIdentifiersAsText) {
    EXPECT_EQ(snmp::ParseOid(u".1.3.6.1.2.1.1.1.0"), snmp::SysDescrOid());
    // A leading dot is optional.
    EXPECT_EQ(snmp::ParseOid(u"1.3.6.1.2.1.1.1.0"), snmp::SysDescrOid());
    // Rejected: no arcs, empty arcs, a single arc, a first arc of 3, a second arc of 40 under
    // first arc 1, a non-digit, and an arc too large for its field.
    for (const char16_t* bad : {u"", u".", u"1", u"1..3", u"1.3.", u"3.1", u"1.40", u"1.3.x", u"1.3.99999999999"})
        EXPECT_FALSE(snmp::ParseOid(bad)) << host::U8(bad);
    // Formatting writes no leading dot.
    EXPECT_EQ(snmp::FormatOid(snmp::MakerDeviceTextOid()), "1.3.6.1.4.1.7713.1.1.1.4.0");
}

TEST_F(SnmpTest, DeviceTextFromARealAgent) {
    // The agent's last argument is the value that comes back as the device text.
    SnmpAgent agent(AgentFolder("a"), "printer21", "127.0.0.21", snmp::kDefaultReadCommunity, "Ordal LP 1200",
                    "Ordal LP 1200 PCL6");
    ASSERT_TRUE(agent.Ready());
    // Only journal entries written after this point belong to the requests below.
    const auto journalStart = host::ReadJournal().size();
    EXPECT_EQ(DeviceText(u"127.0.0.21"), u"Ordal LP 1200 PCL6");
    // Every part is decimal: never the octal 127.0.0.17.
    EXPECT_EQ(DeviceText(u"127.000.0.021"), u"Ordal LP 1200 PCL6");

    const auto journal = host::ReadJournal();
    ASSERT_GT(journal.size(), journalStart);
    EXPECT_EQ(journal.back().kind, "snmp");
    // The last entry names the address and a 48-byte request, that is, the default community.
    EXPECT_EQ(journal.back().text, "127.0.0.21 request of 48 bytes");
    // The community is nowhere a person or a peer can read it.
    for (const auto& entry : journal) EXPECT_EQ(entry.text.find(snmp::kDefaultReadCommunity), std::string::npos);
    for (const auto& line : Site().log) EXPECT_EQ(host::U8(line).find(snmp::kDefaultReadCommunity), std::string::npos);
}

TEST_F(SnmpTest, LongValuesComeBackWhole) {
    const std::string v81(81, 'a');
    const std::string v200 = "Ordal " + std::string(194, 'b');
    // 81 characters still fit a short-form length; the 200-character value makes the agent use a
    // long-form length.
    SnmpAgent a81(AgentFolder("a81"), "printer22", "127.0.0.22", snmp::kDefaultReadCommunity, "x", v81);
    SnmpAgent a200(AgentFolder("a200"), "printer23", "127.0.0.23", snmp::kDefaultReadCommunity, "x", v200);
    ASSERT_TRUE(a81.Ready() && a200.Ready());
    EXPECT_EQ(DeviceText(u"127.0.0.22"), host::U16(v81));
    EXPECT_EQ(DeviceText(u"127.0.0.23"), host::U16(v200));
}

TEST_F(SnmpTest, TheCommunityIsTheDriverSetsSetting) {
    SnmpAgent agent(AgentFolder("c"), "printer24", "127.0.0.24", "public", "x", "Ordal LP 1300");
    ASSERT_TRUE(agent.Ready());
    // With the default community the agent stays silent: "" after the bounded wait.
    const auto start = std::chrono::steady_clock::now();
    // The agent's community is "public" and the request uses the default one, so no reply comes
    // and the result is empty.
    EXPECT_EQ(DeviceText(u"127.0.0.24"), u"");
    // The wait for a reply is bounded well under 10 s of real time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The driver set names the agent's community: a request of 44 bytes.
    SetCommunity("public");
    EXPECT_EQ(DeviceText(u"127.0.0.24"), u"Ordal LP 1300");
    // 44 bytes matches the "public" request length checked in the codec test.
    EXPECT_EQ(host::ReadJournal().back().text, "127.0.0.24 request of 44 bytes");
}

TEST_F(SnmpTest, NoAgentNoAnswerAndNoAddressNoRequest) {
    // Registers a host with no agent behind it.
    ASSERT_EQ(testsupport::MachineTool({"net", "host", "add", "quiet", "127.0.0.25"}).exitCode, 0);
    EXPECT_EQ(DeviceText(u"127.0.0.25"), u"");  // recv fails with 10054
    const auto before = host::ReadJournal().size();
    // A name that was never registered gives no address, so nothing is sent and the journal does
    // not grow.
    EXPECT_EQ(DeviceText(u"printer.lan"), u"");
    EXPECT_EQ(DeviceText(u""), u"");
    EXPECT_EQ(host::ReadJournal().size(), before);
}

TEST_F(SnmpTest, AnswersOnlyTheResponderCanGive) {
    {
        // A datagram over 4,096 bytes is no answer.
        Responder huge("big", "127.0.0.26", Response(0, 0, snmp::MakerDeviceTextOid(), 0x04, std::string(5000, 'x')));
        EXPECT_EQ(DeviceText(u"127.0.0.26"), u"");
    }
    {
        // A stray answer to another request picks nothing.
        Responder stray("stray", "127.0.0.27", Response(9, 0, snmp::MakerDeviceTextOid(), 0x04, "Ordal LP 9"));
        EXPECT_EQ(DeviceText(u"127.0.0.27"), u"");
    }
    {
        // A value with a NUL ends there.
        Responder nul("nul", "127.0.0.28",
                      Response(0, 0, snmp::MakerDeviceTextOid(), 0x04, std::string("Ordal\0junk", 10)));
        EXPECT_EQ(DeviceText(u"127.0.0.28"), u"Ordal");
    }
}

// DEV_EXACT's "2 ports" and DEV_LOWER's lowercase "yes", "01", non-numeric port number and missing
// PORTS line test field parsing exactly.
const char kTcpmonDevices[] =
    "[DEV_ANY]\r\nNAME=Any device\r\nPORTS=1\r\nPROTOCOL1=RAW\r\nPORTNUMBER1=9100\r\nSNMP1=Yes\r\n"
    "[DEV_EXACT]\r\nNAME=Ordal LP 1200\r\nPORTS=2 ports\r\nPROTOCOL1=LPR\r\nQUEUE1=lpq\r\nPORTNUMBER1=515\r\n"
    "SNMP1=Yes\r\nLPRDspool1=1\r\n"
    "[DEV_LOWER]\r\nNAME=lower\r\nPROTOCOL1=RAW\r\nSNMP1=yes\r\nLPRDspool1=01\r\nPORTNUMBER1=x\r\n";

TEST_F(SnmpTest, TcpmonPatternsPickTheDeviceSection) {
    SnmpAgent agent(AgentFolder("t"), "printer30", "127.0.0.30", snmp::kDefaultReadCommunity, "Ordal LP 1200",
                    "Ordal LP 1200");
    ASSERT_TRUE(agent.Ready());
    // The module is copied into the machine's C:\DDI folder and loaded from there.
    testsupport::WriteFile(M().Linux("C:\\DDI\\ZURIZuzidorir.dll"), testsupport::ReadFile(ZURI_MODULE));
    HMODULE module = LoadLibraryW(u"C:\\DDI\\ZURIZuzidorir.dll");
    ASSERT_NE(module, nullptr) << GetLastError();
    CString description;
    // GetSnmpSysDescr returns 1 and the agent's system description.
    ASSERT_EQ(util_.GetSnmpSysDescr(module, u"127.0.0.30", description), 1);
    EXPECT_EQ(description.Str(), u"Ordal LP 1200");
    // "*" matches any description. A quoted name matches exactly, and "?" stands for one
    // character. An unquoted name, a quoted name in other capitals, and a "*Other*" pattern that
    // fits nothing all give 0 and an empty name.
    struct Case {
        const char* ports;  // the [Ports] section's lines
        INT found;
        const char16_t* name;
    } cases[] = {
        {"*=DEV_ANY\r\n", 1, u"Any device"},
        {"\"Ordal LP 1200\"=DEV_EXACT\r\n*=DEV_ANY\r\n", 1, u"Ordal LP 1200"},
        {"Ordal LP 1200=DEV_EXACT\r\n", 0, u""},
        {"\"Ordal LP 12?0\"=DEV_LOWER\r\n", 1, u"lower"},
        {"\"ordal lp 1200\"=DEV_EXACT\r\n*Other*=DEV_ANY\r\n", 0, u""},
    };
    for (const auto& c : cases) {
        // tcpmon.ini is rewritten for each case: the [Ports] lines, then the three device
        // sections.
        WriteFile(M().Linux("C:\\Windows\\system32\\tcpmon.ini"), std::string("[Ports]\r\n") + c.ports + kTcpmonDevices);
        TcpmonDeviceInfo entry = {};
        EXPECT_EQ(util_.DetectTcpPortType(module, u"127.0.0.30", &entry), c.found) << c.ports;
        EXPECT_EQ(Text(entry.name), c.name) << c.ports;
    }
    FreeLibrary(module);
}

TEST_F(SnmpTest, NoTcpmonIniAsksNoPrinter) {
    const auto before = host::ReadJournal().size();
    TcpmonDeviceInfo entry = {};
    // No test here writes tcpmon.ini, so detection gives 0 without querying the printer; the
    // journal size shows no request was sent.
    EXPECT_EQ(util_.DetectTcpPortType(nullptr, u"127.0.0.30", &entry), 0);
    EXPECT_EQ(host::ReadJournal().size(), before);
}

TEST_F(PrinterUtilTest, TcpmonDeviceFieldsAreReadExactly) {
    WriteFile(M().Linux("C:\\t.ini"), kTcpmonDevices);
    CPrinterUtilEx util;
    TcpmonDeviceInfo exact = {};
    EXPECT_EQ(util.ReadTcpmonDevice(u"C:\\t.ini", u"DEV_EXACT", &exact), 1);
    EXPECT_EQ(Text(exact.protocol), u"LPR");
    EXPECT_EQ(Text(exact.queue), u"lpq");
    // "2 ports" reads as its leading number.
    EXPECT_EQ(exact.ports, 2);
    EXPECT_EQ(exact.portNumber, 515);
    EXPECT_TRUE(exact.snmp);
    EXPECT_TRUE(exact.lprDoubleSpool);
    TcpmonDeviceInfo lower = {};
    util.ReadTcpmonDevice(u"C:\\t.ini", u"DEV_LOWER", &lower);
    EXPECT_FALSE(lower.snmp);            // "yes" is not "Yes"
    EXPECT_FALSE(lower.lprDoubleSpool);  // "01" is not "1"
    // A non-numeric port number and a missing PORTS line both read as 0.
    EXPECT_EQ(lower.portNumber, 0);
    EXPECT_EQ(lower.ports, 0);
}

TEST_F(PrinterUtilTest, DynamicWakeupNeedsBothProperties) {
    CPrinterUtilEx util;
    struct Case {
        const char16_t* support;
        const char16_t* wakeup;
        INT expected;
    } cases[] = {{u"No", u"0", 0}, {u"Yes", u"1", 1}, {u"yes", u"1", 1}, {u"Yes", u"0", 0}, {u"No", u"1", 0}};
    for (const auto& c : cases) {
        Set(u"DYNAMICWAKEUPSUPPORT", c.support);
        Set(u"DYNAMICWAKEUP", c.wakeup);
        EXPECT_EQ(util.IsDynamicWakeup(), c.expected) << host::U8(c.support) << host::U8(c.wakeup);
    }
}

}  // namespace tcpip_detection_test
