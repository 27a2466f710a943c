// Reply parsers against replies of real modems, one row per quirk.
#include "core/modem/at_reply_parsers.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

namespace {

struct CRow
{
    const char *name;
    const char *reply;
    const char *expected;
};

using Parser = QString (*)(const QString &);

void CheckRows(Parser parse, std::initializer_list<CRow> rows)
{
    for (const CRow &row : rows)
        EXPECT_EQ(parse(QString::fromLatin1(row.reply)), QString::fromLatin1(row.expected)) << row.name;
}

// An unsolicited status report or message takes its PDU or text line along.
TEST(ReplyParsers, StripUnsolicitedTakesTheAnnouncedLine)
{
    EXPECT_EQ(StripUnsolicitedLines(QStringLiteral("\r\n+CDS: 25\r\n0791447758100650\r\n+CMGS: 7\r\n\r\nOK\r\n")),
              QStringLiteral("\r\n+CMGS: 7\r\n\r\n"));
    EXPECT_EQ(StripUnsolicitedLines(QStringLiteral("+CMT: \"+44\",,\"25/12/14,10:30:00+04\"\r\nWolf\r\nWOLF-X\r\nOK\r\n")),
              QStringLiteral("WOLF-X\r\n"));
    // A PDU announced but another line comes: that line stays.
    EXPECT_EQ(StripUnsolicitedLines(QStringLiteral("+CMT: ,23\r\nSIMCOM_SIM800\r\n")), QStringLiteral("SIMCOM_SIM800\r\n"));
}

TEST(ReplyParsers, Manufacturer)
{
    CheckRows(ParseManufacturer, {
        {"plain", "\r\nhuawei\r\n\r\nOK\r\n", "huawei"},
        {"echo_on", "AT+GMI\r\r\nhuawei\r\n\r\nOK\r\n", "huawei"},
        // Siemens MC35i and others answer AT+CGMI with a prefix.
        {"cgmi_prefix", "\r\n+CGMI: SIEMENS\r\n\r\nOK\r\n", "SIEMENS"},
        // "OK" inside the value must survive (it used to become "NIA").
        {"nokia", "\r\nNOKIA\r\n\r\nOK\r\n", "NOKIA"},
        // Huawei E173 drops ^RSSI in the middle of any reply.
        {"huawei_urc", "\r\nhuawei\r\n\r\n^RSSI:14\r\n\r\nOK\r\n", "huawei"},
        // ZTE MF190 pads replies with NUL bytes, which the channel turns into blanks.
        {"zte_nul_blanks", "\r\n  ZTE CORPORATION\r\n\r\nOK\r\n", "ZTE CORPORATION"},
        {"quoted", "\r\n+CGMI: \"Sierra Wireless, Incorporated\"\r\nOK\r\n", "Sierra Wireless, Incorporated"},
    });
}

TEST(ReplyParsers, Model)
{
    CheckRows(ParseModel, {
        {"plain", "\r\nE173\r\n\r\nOK\r\n", "E173"},
        // Motorola phones list their bands before MODEL=.
        {"motorola_model", "\r\n+CGMM: \"GSM900\",\"GSM1800\",\"GSM1900\",\"MODEL=V3\"\r\n\r\nOK\r\n", "V3"},
        {"no_space_after_colon", "\r\n+CGMM:SIM800 R14.18\r\nOK\r\n", "SIM800 R14.18"},
        // Wavecom Fastrack answers AT+GMM with its band list.
        {"wavecom", "\r\nMULTIBAND  900E  1800 \r\n\r\nOK\r\n", "MULTIBAND  900E  1800"},
        {"mode_urc", "\r\n^MODE:5,4\r\nE1550\r\n\r\nOK\r\n", "E1550"},
    });
}

TEST(ReplyParsers, Imei)
{
    CheckRows(ParseImei, {
        {"plain", "\r\n356938035643809\r\n\r\nOK\r\n", "356938035643809"},
        {"echo_on", "AT+CGSN\r\r\n356938035643809\r\n\r\nOK\r\n", "356938035643809"},
        // Telit and some Option modules prefix the value.
        {"imei_prefix", "\r\nIMEI: 356938035643809\r\nOK\r\n", "356938035643809"},
        {"cgsn_prefix", "\r\n+CGSN: \"356938035643809\"\r\nOK\r\n", "356938035643809"},
        {"rssi_before", "\r\n^RSSI:9\r\n\r\n356938035643809\r\n\r\nOK\r\n", "356938035643809"},
        // Status lines between replies never become part of the value.
        {"status_lines", "\r\n+CIEV: 2,3\r\n^SYSSTART\r\n356938035643809\r\n+CPIN: READY\r\n^SMMEMFULL: \"SM\"\r\nOK\r\n",
         "356938035643809"},
        {"unknown_line_beside", "\r\n*EMRDY: 1\r\n356938035643809\r\nOK\r\n", "356938035643809"},
        {"seventeen_digits", "\r\n35693803564380912\r\nOK\r\n", "35693803564380912"},
        {"too_short", "\r\n1234567\r\nOK\r\n", ""},
        {"not_digits", "\r\nSIMULATED MODEM\r\nOK\r\n", ""},
        {"undefined_kept", "\r\nUndefined\r\nOK\r\n", "Undefined"},
    });
}

TEST(ReplyParsers, ServiceCentre)
{
    CheckRows(ParseServiceCentre, {
        {"international", "\r\n+CSCA: \"+447785016005\",145\r\n\r\nOK\r\n", "+447785016005"},
        // A modem left in the UCS2 character set reports the number as UCS-2 hex.
        {"ucs2_hex", "\r\n+CSCA: \"002B003400340037003700380035003000310036003000300035\",145\r\n\r\nOK\r\n",
         "+447785016005"},
        {"national_ira", "\r\n+CSCA: \"9848001119\",129\r\n\r\nOK\r\n", "9848001119"},
        {"empty", "\r\n+CSCA: \"\",128\r\n\r\nOK\r\n", ""},
        {"no_quotes", "\r\n+CSCA: ,0\r\nOK\r\n", ""},
        {"urc_after", "\r\n+CSCA: \"+919845087001\",145\r\n\r\n+CREG: 1\r\n\r\nOK\r\n", "+919845087001"},
    });
}

TEST(ReplyParsers, Operator)
{
    CheckRows(ParseOperator, {
        {"long_name", "\r\n+COPS: 0,0,\"Vodafone UK\",2\r\n\r\nOK\r\n", "Vodafone UK"},
        {"numeric", "\r\n+COPS: 0,2,\"40445\",0\r\nOK\r\n", "40445"},
        {"ok_inside_name", "\r\n+COPS: 0,0,\"TOKYO MOBILE\"\r\nOK\r\n", "TOKYO MOBILE"},
        {"not_registered", "\r\n+COPS: 0\r\n\r\nOK\r\n", ""},
        {"huawei_urc", "\r\n^RSSI:\"12\"\r\n+COPS: 0,0,\"airtel\",2\r\n\r\nOK\r\n", "airtel"},
    });
}

TEST(ReplyParsers, SignalQuality)
{
    CheckRows(ParseSignalQuality, {
        {"good", "\r\n+CSQ: 17,99\r\n\r\nOK\r\n", "Good (17)"},
        {"unknown", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n", ""},
        {"no_signal", "\r\n+CSQ: 1,0\r\n\r\nOK\r\n", "No Signal"},
        {"high", "\r\n+CSQ: 31,99\r\nOK\r\n", "High (31)"},
        {"low_edge", "+CSQ: 2,99\r\nOK", "Low (2)"},
        {"low_top", "+CSQ: 8,99\r\nOK", "Low (8)"},
        {"medium_edges", "+CSQ: 9,99\r\nOK", "Medium (9)"},
        {"medium_top", "+CSQ: 14,0\r\nOK", "Medium (14)"},
        {"good_top", "+CSQ: 18,0\r\nOK", "Good (18)"},
        {"high_edge", "+CSQ: 19,0\r\nOK", "High (19)"},
        {"no_space_after_colon", "\r\n+CSQ:21,99\r\nOK\r\n", "High (21)"},
        // ^RSSI carries digits and a colon; it must not become the value.
        {"rssi_first", "\r\n^RSSI:5\r\n+CSQ: 12,99\r\nOK\r\n", "Medium (12)"},
        {"echo_on", "AT+CSQ\r\r\n+CSQ: 23,99\r\n\r\nOK\r\n", "High (23)"},
        {"no_comma", "\r\nOK\r\n", ""},
    });
}

TEST(ReplyParsers, MessageFormat)
{
    CheckRows(ParseMessageFormat, {
        {"echo_text", "AT+CMGF?\r\r\n+CMGF: 1\r\n\r\nOK\r\n", "1"},
        {"pdu", "\r\n+CMGF: 0\r\n\r\nOK\r\n", "0"},
        {"both_digits", "\r\n+CMGF: (0,1)\r\nOK\r\n", "2"},
        {"nothing", "\r\nOK\r\n", ""},
        // ^RSSI:10 holds both digits and must not turn "1" into "2".
        {"rssi_digits", "\r\n+CMGF: 1\r\n\r\n^RSSI:10\r\n\r\nOK\r\n", "1"},
    });
}

TEST(ReplyParsers, SupportedSmsFormats)
{
    struct CFormatRow
    {
        const char *name;
        const char *reply;
        int fallback;
        int expected;
    };
    const CFormatRow rows[] = {
        {"both", "\r\n+CMGF: (0,1)\r\n\r\nOK\r\n", 1, 3},
        {"range", "\r\n+CMGF: (0-1)\r\nOK\r\n", 1, 3},
        {"text_only", "\r\n+CMGF: (1)\r\nOK\r\n", 1, 2},
        {"pdu_only", "\r\n+CMGF: (0)\r\nOK\r\n", 1, 1},
        {"echo_both", "AT+CMGF=?\r\r\n+CMGF: (0,1)\r\n\r\nOK\r\n", 1, 3},
        {"neither", "\r\nOK\r\n", 1, 1},
        {"neither_no_at", "\r\nOK\r\n", 0, 0},
        // Huawei: ^RSSI:10 between the lines must not add a mode.
        {"rssi_digits", "\r\n+CMGF: (0)\r\n^RSSI:10\r\nOK\r\n", 1, 1},
    };
    for (const auto &row : rows)
        EXPECT_EQ(ParseSupportedSmsFormats(QString::fromLatin1(row.reply), row.fallback), row.expected) << row.name;
    EXPECT_EQ(SmsFormatsText(0), QStringLiteral("None"));
    EXPECT_EQ(SmsFormatsText(1), QStringLiteral("PDU Mode"));
    EXPECT_EQ(SmsFormatsText(2), QStringLiteral("Text Mode"));
    EXPECT_EQ(SmsFormatsText(3), QStringLiteral("PDU Mode & Text Mode"));
}

TEST(ReplyParsers, ClassifyReply)
{
    CheckRows(ClassifyReply, {
        {"plain_error", "\r\nERROR\r\n", "ERROR"},
        {"echo_cms", "AT+CMGS=23\r\r\n+CMS ERROR: 330\r\n", "+CMS ERROR: 330"},
        {"cme", "\r\n+CME ERROR: 10\r\n", "+CME ERROR: 10"},
        {"word_inside", "\r\nSOMEERRORTEXT\r\n", "+CMS ERROR: 500"},
        {"echo_error", "AT+CMGS=23\r\r\nERROR\r\n", "+CMS ERROR: 500"},
        {"empty", "", ""},
        {"no_error", "\r\n+CMGS: 5\r\n", ""},
        // A Huawei status line after the error is not part of the error text.
        {"cms_then_urc", "\r\n+CMS ERROR: 500\r\n\r\n^RSSI:12\r\n", "+CMS ERROR: 500"},
    });
}

TEST(ReplyParsers, NormaliseModemError)
{
    CheckRows(NormaliseModemError, {
        {"trailing_lines", "+CMS ERROR: 500\r\n\r\nOK\r\nmore", "+CMS ERROR: 500"},
        {"ends_with_dot", "+CMS ERROR: 500 network busy.", "+CMS ERROR: 500 network busy."},
        {"short", "+CMS ERROR: 38", "+CMS ERROR: 38"},
        {"two_digits_then_line", "+CMS ERROR: 38\r\n^RSSI:5", "+CMS ERROR: 38"},
        {"cme", "+CME ERROR: 100\r\nx", "+CME ERROR: 100"},
        {"plain", "ERROR", "ERROR"},
    });
}

TEST(ReplyParsers, CharacterSets)
{
    const QString huawei = QStringLiteral("\r\n+CSCS: (\"IRA\",\"GSM\",\"UCS2\")\r\n\r\nOK\r\n");
    EXPECT_TRUE(CharacterSetListHas(huawei, QStringLiteral("UCS2")));
    EXPECT_FALSE(CharacterSetListHas(huawei, QStringLiteral("HEX")));
    EXPECT_TRUE(CharacterSetListHas(QStringLiteral("+CSCS: (\"GSM\",\"HEX\")"), QStringLiteral("HEX")));
}

} // namespace
