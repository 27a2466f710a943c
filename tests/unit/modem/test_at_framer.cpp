// The framer must give the same events whatever the pieces the bytes arrive in.
#include "core/modem/at_framer.h"
#include "core/modem/at_reply_collector.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Renders events as "KIND:text" joined by '|': PROMPT for a prompt, the final result kind,
// otherwise URC or LINE by the unsolicited flag, with "+BODY" added for a body line; for example
// "LINE:+CMGS: 12|OK:OK".
QString Describe(const std::vector<CAt_Event> &events)
{
    QStringList out;
    for (const CAt_Event &ev : events) {
        if (ev.kind == CAt_Event::EKind::Prompt) {
            out << QStringLiteral("PROMPT");
            continue;
        }
        QString kind;
        switch (ev.final) {
        case EAt_Final::Ok: kind = QStringLiteral("OK"); break;
        case EAt_Final::Error: kind = QStringLiteral("ERR"); break;
        case EAt_Final::CmsError: kind = QStringLiteral("CMS"); break;
        case EAt_Final::CmeError: kind = QStringLiteral("CME"); break;
        case EAt_Final::None: kind = ev.unsolicited ? QStringLiteral("URC") : QStringLiteral("LINE"); break;
        }
        if (ev.body)
            kind += QStringLiteral("+BODY");
        out << kind + u':' + QString::fromLatin1(ev.text);
    }
    return out.join(u'|');
}

// Cuts must be ascending offsets within the bytes; each piece runs from the previous cut, and the
// rest after the last cut is fed at the end, so a cut at 0 or at the end feeds an empty piece.
QString FeedInPieces(const QByteArray &bytes, const std::vector<qsizetype> &cuts)
{
    CAt_Framer framer;
    std::vector<CAt_Event> events;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        framer.Feed(QByteArrayView(bytes).sliced(from, cut - from), events);
        from = cut;
    }
    framer.Feed(QByteArrayView(bytes).sliced(from), events);
    return Describe(events);
}

struct CTranscript
{
    const char *name;
    QByteArray bytes;
    const char *events;
};

// Each transcript pairs raw modem bytes with the events they must produce; echoed command lines
// appear as LINE events.
const CTranscript kTranscripts[] = {
    {"plain_ok", QByteArray("\r\nOK\r\n"), "OK:OK"},
    {"echo_on_cmgf", QByteArray("AT+CMGF?\r\r\n+CMGF: 1\r\n\r\nOK\r\n"), "LINE:AT+CMGF?|LINE:+CMGF: 1|OK:OK"},
    // Huawei E173: ^RSSI and ^BOOT arrive between the information line and OK.
    {"huawei_rssi_inside", QByteArray("\r\n+CSQ: 17,99\r\n\r\n^RSSI:17\r\n\r\n^BOOT:2085937,0,0,0,75\r\n\r\nOK\r\n"),
     "LINE:+CSQ: 17,99|URC:^RSSI:17|URC:^BOOT:2085937,0,0,0,75|OK:OK"},
    {"cmgs_prompt", QByteArray("AT+CMGS=23\r\r\n> "), "LINE:AT+CMGS=23|PROMPT"},
    // Siemens MC35i sends the prompt without the blank.
    {"prompt_no_blank", QByteArray("\r\n>"), "PROMPT"},
    {"cmgs_result", QByteArray("\r\n+CMGS: 12\r\n\r\nOK\r\n"), "LINE:+CMGS: 12|OK:OK"},
    {"cms_error", QByteArray("\r\n+CMS ERROR: 330\r\n"), "CMS:+CMS ERROR: 330"},
    {"cme_error", QByteArray("\r\n+CME ERROR: 10\r\n"), "CME:+CME ERROR: 10"},
    {"plain_error", QByteArray("\r\nERROR\r\n"), "ERR:ERROR"},
    // ZTE MF-series answers unknown commands this way.
    {"zte_not_support", QByteArray("\r\nCOMMAND NOT SUPPORT\r\n"), "ERR:COMMAND NOT SUPPORT"},
    // Some Wavecom firmware pads replies with NUL bytes (the channel turns them into blanks).
    {"lf_only_and_blanks", QByteArray("  OK  \n"), "OK:OK"},
    {"ring_and_cmti", QByteArray("\r\nRING\r\n\r\n+CMTI: \"SM\",3\r\nOK\r\n"), "URC:RING|URC:+CMTI: \"SM\",3|OK:OK"},
    {"ok_inside_value", QByteArray("\r\n+COPS: 0,0,\"TOKYO\"\r\nOK\r\n"), "LINE:+COPS: 0,0,\"TOKYO\"|OK:OK"},
    {"text_body_echo", QByteArray("AT+CMGS=\"+4412\"\r\r\n> hello\r\n> world\x1a\r\n+CMGS: 4\r\n\r\nOK\r\n"),
     "LINE:AT+CMGS=\"+4412\"|PROMPT|LINE:hello|PROMPT|LINE:world\x1a|LINE:+CMGS: 4|OK:OK"},
    // A status report arrives between the prompt and the result of AT+CMGS: its PDU line
    // belongs to it, not to the command.
    {"cds_pdu_inside_cmgs",
     QByteArray("AT+CMGS=23\r\r\n> 0011000B916407281553F80000AA0AE8329BFD4697D9EC37\x1a\r\n"
                "+CDS: 25\r\n079144775810065006420C91447700091032522141010300405221410103504000\r\n"
                "\r\n+CMGS: 67\r\n\r\nOK\r\n"),
     "LINE:AT+CMGS=23|PROMPT|LINE:0011000B916407281553F80000AA0AE8329BFD4697D9EC37\x1a|URC:+CDS: 25|"
     "URC+BODY:079144775810065006420C91447700091032522141010300405221410103504000|LINE:+CMGS: 67|OK:OK"},
    {"cmt_pdu_with_alpha",
     QByteArray("\r\n+CMT: \"Alice\",23\r\n0791447758100650A00C9144770009103200005221410103004004F0B4FB0C\r\n"),
     "URC:+CMT: \"Alice\",23|URC+BODY:0791447758100650A00C9144770009103200005221410103004004F0B4FB0C"},
    // Text mode: the message text "OK" is the body, not a final result; so is an empty text.
    {"cmt_text_ok_body",
     QByteArray("\r\n+CMT: \"+447700900123\",,\"25/12/14,10:30:00+04\"\r\nOK\r\n\r\nOK\r\n"),
     "URC:+CMT: \"+447700900123\",,\"25/12/14,10:30:00+04\"|URC+BODY:OK|OK:OK"},
    {"cmt_text_empty_body",
     QByteArray("\r\n+CMT: \"+447700900123\",,\"25/12/14,10:30:00+04\"\r\n\r\n\r\nOK\r\n"),
     "URC:+CMT: \"+447700900123\",,\"25/12/14,10:30:00+04\"|URC+BODY:|OK:OK"},
    {"cds_text_has_no_body",
     QByteArray("\r\n+CDS: 6,202,\"+447700900123\",145,\"25/12/14,10:30:00+04\",\"25/12/14,10:30:05+04\",0\r\n"
                "\r\nOK\r\n"),
     "URC:+CDS: 6,202,\"+447700900123\",145,\"25/12/14,10:30:00+04\",\"25/12/14,10:30:05+04\",0|OK:OK"},
    {"cmgl_pdu_listing",
     QByteArray("AT+CMGL=4\r\r\n+CMGL: 1,1,,25\r\n079144775810065006420C91447700091032522141010300405221410103504000\r\n"
                "+CMGL: 2,0,\"Bob\",23\r\n0791447758100650A00C9144770009103200005221410103004004F0B4FB0C\r\n\r\nOK\r\n"),
     "LINE:AT+CMGL=4|LINE:+CMGL: 1,1,,25|LINE+BODY:079144775810065006420C91447700091032522141010300405221410103504000|"
     "LINE:+CMGL: 2,0,\"Bob\",23|LINE+BODY:0791447758100650A00C9144770009103200005221410103004004F0B4FB0C|OK:OK"},
    // An empty storage slot: no PDU line follows, so the OK stays the result.
    {"cmgr_empty_slot", QByteArray("\r\n+CMGR: 0,,0\r\n\r\nOK\r\n"), "LINE:+CMGR: 0,,0|OK:OK"},
    {"cmgr_text_message_body",
     QByteArray("\r\n+CMGR: \"REC READ\",\"+447700900123\",,\"25/12/14,10:30:00+04\"\r\n> ERROR\r\n\r\nOK\r\n"),
     "LINE:+CMGR: \"REC READ\",\"+447700900123\",,\"25/12/14,10:30:00+04\"|LINE+BODY:> ERROR|OK:OK"},
    {"cmgr_text_status_report",
     QByteArray("\r\n+CMGR: \"REC READ\",6,202,,,\"25/12/14,10:30:00+04\",\"25/12/14,10:30:05+04\",0\r\n\r\nOK\r\n"),
     "LINE:+CMGR: \"REC READ\",6,202,,,\"25/12/14,10:30:00+04\",\"25/12/14,10:30:05+04\",0|OK:OK"},
};

class AtFramerTranscripts : public ::testing::TestWithParam<CTranscript>
{
};

TEST_P(AtFramerTranscripts, SameEventsWhereverTheBytesAreCut)
{
    const CTranscript &t = GetParam();
    // Feeds the bytes whole, then split once at every offset including both ends, then one byte at
    // a time; all three must give the same events.
    EXPECT_EQ(FeedInPieces(t.bytes, {}), QString::fromLatin1(t.events));
    for (qsizetype cut = 0; cut <= t.bytes.size(); ++cut)
        EXPECT_EQ(FeedInPieces(t.bytes, {cut}), QString::fromLatin1(t.events)) << "cut at " << cut;
    std::vector<qsizetype> everyByte;
    for (qsizetype i = 1; i < t.bytes.size(); ++i)
        everyByte.push_back(i);
    EXPECT_EQ(FeedInPieces(t.bytes, everyByte), QString::fromLatin1(t.events));
}

INSTANTIATE_TEST_SUITE_P(Replies, AtFramerTranscripts, ::testing::ValuesIn(kTranscripts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AtFramer, EndlessLineIsCutIntoBoundedPieces)
{
    CAt_Framer framer;
    std::vector<CAt_Event> events;
    // 64 pieces of 4096 bytes give 262144 bytes without a line end.
    const QByteArray chunk(4096, 'x');
    for (int i = 0; i < 64; ++i)
        framer.Feed(chunk, events);
    // The endless line is emitted as exactly four events, and what stays buffered is kept below
    // kMaxLine.
    EXPECT_EQ(events.size(), size_t(4));
    EXPECT_LT(framer.PartialLine().size(), CAt_Framer::kMaxLine);
}

TEST(AtFramer, OffsetsLetTheDialogueCutLinesOut)
{
    const QByteArray bytes("\r\n^RSSI:9\r\n\r\nOK\r\n");
    CAt_Framer framer;
    std::vector<CAt_Event> events;
    framer.Feed(bytes, events);
    ASSERT_EQ(events.size(), size_t(2));
    // begin and end are offsets into the fed bytes; the first event's range covers "^RSSI:9" and
    // its carriage return but not the line feed.
    EXPECT_EQ(bytes.mid(events[0].begin, events[0].end - events[0].begin), QByteArray("^RSSI:9\r"));
}

TEST(AtFramer, ReplyPrefixOfCommands)
{
    // The prefix is the +/^ name after "AT", ending before '?', '=' or the carriage return; plain
    // AT and ATZ give an empty prefix.
    EXPECT_EQ(ReplyPrefixOf("AT+CSQ\r"), QByteArray("+CSQ"));
    EXPECT_EQ(ReplyPrefixOf("AT+CREG?\r"), QByteArray("+CREG"));
    EXPECT_EQ(ReplyPrefixOf("AT^SYSINFO\r"), QByteArray("^SYSINFO"));
    EXPECT_EQ(ReplyPrefixOf("AT+CSCA=\"+1\",145\r"), QByteArray("+CSCA"));
    EXPECT_EQ(ReplyPrefixOf("AT\r"), QByteArray());
    EXPECT_EQ(ReplyPrefixOf("ATZ\r"), QByteArray());
    // The command's own reply is never taken for an unsolicited line.
    EXPECT_TRUE(IsUnsolicitedLine("+CREG: 1"));
    // Given the pending command's prefix, a +CREG line is the command's reply and not unsolicited.
    EXPECT_FALSE(IsUnsolicitedLine("+CREG: 0,1", "+CREG"));
}

TEST(AtFramer, CommonUnsolicitedFamiliesAreKnown)
{
    // Status, start-up, registration and GPS NMEA sentence lines are all treated as unsolicited.
    for (const char *line : {"+CIEV: 2,3", "^SYSSTART", "^SYSSTART AIRPLANE MODE", "+CPIN: READY", "^SMMEMFULL: \"SM\"",
                             "^RSSI:15", "^BOOT:12,0,0,0,75", "^MODE:5,4", "+CREG: 1", "RDY", "SMS DONE",
                             "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", "$GNRMC,,V,,,,,,,,,,N*4D"}) {
        EXPECT_TRUE(IsUnsolicitedLine(line)) << line;
    }
    // An IMEI digit string, command results, "SIMULATED" and a prompt are not.
    for (const char *line : {"356938035643809", "+CSQ: 17,99", "+CMGS: 12", "SIMULATED", "> "})
        EXPECT_FALSE(IsUnsolicitedLine(line)) << line;
    // +CPIN is unsolicited on its own but not while +CPIN is the command being answered.
    EXPECT_FALSE(IsUnsolicitedLine("+CPIN: SIM PIN", "+CPIN"));
}

// The pure collector behind WaitFor: what counts as progress of a reply.
TEST(AtReplyCollector, OnlyLinesOfTheReplyAreProgress)
{
    // Waits for "OK" on the reply to +CGSN; Feed returns true only when the bytes advance the
    // reply.
    CAt_Reply_Collector reply("OK", "+CGSN", {});
    EXPECT_FALSE(reply.Feed("\r\n^RSSI:15\r\n"));
    // The IMEI arrives split: the first piece has no line end yet, so it is not progress until the
    // rest arrives.
    EXPECT_FALSE(reply.Feed("35693803"));
    EXPECT_TRUE(reply.Feed("5643809\r\n"));
    EXPECT_FALSE(reply.Ended());
    EXPECT_FALSE(reply.Feed("$GPGSA,A,3,,,,,,,,,,,,,,,*1E\r\n"));
    EXPECT_TRUE(reply.Feed("\r\nOK\r\n"));
    EXPECT_TRUE(reply.Ended());
    EXPECT_TRUE(reply.Found());
    EXPECT_EQ(reply.Final(), EAt_Final::Ok);
    const QByteArray kept = reply.Kept();
    EXPECT_TRUE(kept.contains("356938035643809\r\n")) << kept.constData();
    // Unsolicited lines are left out of the kept reply text.
    EXPECT_FALSE(kept.contains("RSSI") || kept.contains("$GP")) << kept.constData();
    EXPECT_TRUE(kept.trimmed().endsWith("OK"));
}

// A status report between the prompt and the result of AT+CMGS is left out of the reply,
// PDU line and all, and neither counts as progress.
TEST(AtReplyCollector, StatusReportInsideASubmissionIsNotItsReply)
{
    CAt_Reply_Collector reply("OK", "+CMGS", {});
    // The +CDS line and its PDU line, even split across two feeds, are neither progress nor kept.
    EXPECT_FALSE(reply.Feed("\r\n+CDS: 25\r\n0791447758100650060C914477"));
    EXPECT_FALSE(reply.Feed("00091032522141010300405221410103504000\r\n"));
    EXPECT_TRUE(reply.Feed("\r\n+CMGS: 67\r\n\r\nOK\r\n"));
    EXPECT_TRUE(reply.Found());
    EXPECT_FALSE(reply.Kept().contains("+CDS")) << reply.Kept().constData();
    EXPECT_FALSE(reply.Kept().contains("0791")) << reply.Kept().constData();
}

TEST(AtReplyCollector, ErrorEndsAPromptWaitAndEchoedBodyLinesDoNot)
{
    // A prompt wait ends on a +CMS ERROR, with no prompt found and the error kept as the final
    // result.
    CAt_Reply_Collector prompt(">", {}, {});
    prompt.Feed("\r\n+CMS ERROR: 302\r\n");
    EXPECT_TRUE(prompt.Ended());
    EXPECT_FALSE(prompt.Found());
    EXPECT_EQ(prompt.Final(), EAt_Final::CmsError);

    // "ERROR" is listed as an echoed body line, so it does not end the wait; the later OK does.
    CAt_Reply_Collector result("OK", {}, {QByteArray("ERROR")});
    result.Feed("ERROR\r\n");
    EXPECT_FALSE(result.Ended());
    result.Feed("\r\n+CMGS: 3\r\n\r\nOK\r\n");
    EXPECT_TRUE(result.Found());
}

} // namespace
