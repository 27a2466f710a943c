#include "core/stores/sent_item.h"
#include "core/stores/sent_items_store.h"

#include "param_names.h"
#include "store_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kDate = QStringLiteral("05/07/2024");

struct CRecord_Case
{
    const char *name;
    CSent_Item written;
    QString line;      // what the store gets
    CSent_Item read;   // what the viewer shows again
};

void PrintTo(const CRecord_Case &c, std::ostream *os) { *os << c.name; }

std::vector<CRecord_Case> RecordCases()
{
    const QString sent = kStatusSent;
    return {
        {"plain", {"+919876543210", "Hello", kDate, sent},
         QStringLiteral("\a+919876543210\vHello\a05/07/2024\vMessage sent successfully.\r\n"),
         {"+919876543210", "Hello", kDate, sent}},
        {"two lines", {"98765", "Dear all\nmeet at 5", kDate, "Error : +CMS ERROR: 500"},
         QStringLiteral("\a98765\vDear all|AP*|DX/meet at 5\a05/07/2024\vError : +CMS ERROR: 500\r\n"),
         {"98765", "Dear all\nmeet at 5", kDate, "Error : +CMS ERROR: 500"}},
        {"CR LF from the composer", {"98765", "a\r\nb", kDate, sent},
         QStringLiteral("\a98765\va\r|AP*|DX/b\a05/07/2024\vMessage sent successfully.\r\n"),
         {"98765", "a\r\nb", kDate, sent}},
        // A BEL or VT in a field would move the reader's field boundaries: dropped.
        {"stray BEL and VT", {"98\a765", "ring\a the\v bell", kDate, "Err\aor\v x"},
         QStringLiteral("\a98765\vring the bell\a05/07/2024\vError x\r\n"),
         {"98765", "ring the bell", kDate, "Error x"}},
        // The marker is the store's line feed: typed literally, it comes back as one.
        {"literal marker", {"98765", "x|AP*|DX/y", kDate, sent},
         QStringLiteral("\a98765\vx|AP*|DX/y\a05/07/2024\vMessage sent successfully.\r\n"),
         {"98765", "x\ny", kDate, sent}},
        {"empty message", {"98765", "", kDate, sent},
         QStringLiteral("\a98765\v\a05/07/2024\vMessage sent successfully.\r\n"),
         {"98765", "", kDate, sent}},
    };
}

class SentItemRecord : public ::testing::TestWithParam<CRecord_Case>
{
};

TEST_P(SentItemRecord, BytesBothWays)
{
    const auto &c = GetParam();
    const QString line = FormatSentItemLine(c.written);
    EXPECT_EQ(line, c.line);
    QStringView withoutLf = line;
    withoutLf.chop(1); // the reader splits at the line feed and keeps the CR
    const auto read = ParseSentItemLine(withoutLf);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.read);
    // The rewrite's encoder and the load's pooled reader give the same as the plain ones.
    QByteArray bytes("prefix");
    AppendSentItemBytes(bytes, c.written);
    EXPECT_EQ(bytes, QByteArray("prefix") + Utf16(c.line));
    CText_Pool pool;
    for (int pass = 0; pass < 2; ++pass) // the second pass reads the shared copies
        EXPECT_EQ(ParseSentItemLine(withoutLf, &pool), read);
}

INSTANTIATE_TEST_SUITE_P(Cases, SentItemRecord, ::testing::ValuesIn(RecordCases()), RowName<CRecord_Case>);

// Lines the program itself no longer writes, read as they always were.
TEST(SentItemRecord, ReadsOddLinesAsBefore)
{
    EXPECT_FALSE(ParseSentItemLine(u"\a\vno number\a05/07/2024\vx").has_value());
    EXPECT_FALSE(ParseSentItemLine(u"   ").has_value());
    // No second BEL: empty message, the rest in the date and status.
    const auto noBel = ParseSentItemLine(u"\a123\vmessage only");
    ASSERT_TRUE(noBel);
    EXPECT_EQ(noBel->message, QString());
    EXPECT_EQ(noBel->date, QStringLiteral("\vmessage onl"));
    EXPECT_EQ(noBel->status, QStringLiteral("y"));
    // A BEL inside an old record's message: the message runs to the last BEL.
    const auto bel = ParseSentItemLine(u"\a123\va\ab\a05/07/2024\vok");
    ASSERT_TRUE(bel);
    EXPECT_EQ(bel->message, QStringLiteral("ab"));
    EXPECT_EQ(bel->date, kDate);
}

TEST(SentItemFilter, FixedDateFormatAndStatusClasses)
{
    EXPECT_EQ(ParseSentItemDate(u"05/07/2024"), QDate(2024, 7, 5));
    EXPECT_FALSE(ParseSentItemDate(u"07/31/2024").has_value());
    EXPECT_FALSE(ParseSentItemDate(u"message on").has_value());
    EXPECT_EQ(SentItemDateText(QDate(2024, 7, 5)), kDate);

    CSent_Items_Filter filter{EStatus_Class::Failure, QDate(2024, 7, 1), QDate(2024, 7, 5)};
    EXPECT_TRUE(filter.Accepts({"1", "m", kDate, "Error : +CMS ERROR: 38"}));
    EXPECT_FALSE(filter.Accepts({"1", "m", "06/07/2024", "Error : x"}));
    EXPECT_FALSE(filter.Accepts({"1", "m", kDate, kStatusSent}));
    EXPECT_FALSE(filter.Accepts({"1", "m", "garbage", "Error"}));
    filter = {EStatus_Class::Success, {}, {}};
    EXPECT_TRUE(filter.Accepts({"1", "m", "garbage", kStatusSentToDevice}));
    EXPECT_FALSE(filter.Accepts({"1", "m", kDate, "Stopped"}));
    EXPECT_TRUE(CSent_Items_Filter{}.Accepts({"1", "m", kDate, "Stopped"}));
}

// Unconfirmed is a class of its own: in neither Successful nor Failed, so a resend
// of the failures never sends it twice.
TEST(SentItemFilter, UnconfirmedIsItsOwnClass)
{
    const struct
    {
        const char *code;
        int success, failure, unconfirmed; // of the four statuses below
    } cases[] = {{"SUC", 2, 0, 0}, {"FAL", 0, 1, 0}, {"UNC", 0, 0, 1}, {"ALL", 2, 1, 1}};
    const std::vector<CSent_Item> items{{"1", "m", kDate, kStatusSent},
                                        {"2", "m", kDate, kStatusSentToDevice},
                                        {"3", "m", kDate, QStringLiteral("Error : +CMS ERROR: 500")},
                                        {"4", "m", kDate, kStatusUnconfirmed},
                                        {"5", "m", kDate, QStringLiteral("Stopped")}};
    for (const auto &c : cases) {
        const auto statusClass = ParseStatusClass(QString::fromLatin1(c.code));
        ASSERT_TRUE(statusClass.has_value()) << c.code;
        const auto in = std::count_if(items.begin(), items.end() - 1,
                                      [&](const CSent_Item &i) { return IsInStatusClass(i.status, *statusClass); });
        EXPECT_EQ(in, c.success + c.failure + c.unconfirmed) << c.code;
    }
    const CStatus_Class_Counts counts = CountStatusClasses(items);
    EXPECT_EQ(counts.success, 2);
    EXPECT_EQ(counts.failure, 1);
    EXPECT_EQ(counts.unconfirmed, 1);
}

class SentItemsStore : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    CSent_Items_Store store{dir.filePath(QStringLiteral("SentItem.zenq"))};
    CSent_Item Item(int n) const { return {QString::number(n), QStringLiteral("m%1").arg(n), kDate, kStatusSent}; }
};

TEST_F(SentItemsStore, AppendLoadAndRewriteBytes)
{
    WriteBytes(store.Path(), "\xFF\xFE");
    std::vector<CSent_Item> items;
    CText_File_Mark mark;
    ASSERT_TRUE(store.Load(items, mark).ok());
    EXPECT_TRUE(items.empty());

    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(store.Append(Item(n)).ok());
    EXPECT_EQ(ReadBytes(store.Path()), QByteArray("\xFF\xFE") + Utf16(FormatSentItemLine(Item(1)) +
                                                                      FormatSentItemLine(Item(2)) +
                                                                      FormatSentItemLine(Item(3))));
    ASSERT_TRUE(store.Load(items, mark).ok());
    ASSERT_EQ(items, (std::vector<CSent_Item>{Item(1), Item(2), Item(3)}));

    // Deleting the second of three keeps 1 and 3 in their order.
    items.erase(items.begin() + 1);
    ASSERT_TRUE(store.Rewrite(items, mark).ok());
    EXPECT_EQ(ReadBytes(store.Path()),
              QByteArray("\xFF\xFE") + Utf16(FormatSentItemLine(Item(1)) + FormatSentItemLine(Item(3))));

    // Clear All leaves only the mark.
    ASSERT_TRUE(store.Rewrite({}, mark).ok());
    EXPECT_EQ(ReadBytes(store.Path()), QByteArray("\xFF\xFE"));
}

TEST_F(SentItemsStore, RewriteKeepsRecordsAppendedAfterTheLoad)
{
    for (int n = 1; n <= 2; ++n)
        ASSERT_TRUE(store.Append(Item(n)).ok());
    std::vector<CSent_Item> items;
    CText_File_Mark mark;
    ASSERT_TRUE(store.Load(items, mark).ok());
    ASSERT_TRUE(store.Append(Item(3)).ok()); // a run appends while the viewer is open
    ASSERT_TRUE(store.Rewrite({Item(2)}, mark).ok());
    std::vector<CSent_Item> after;
    ASSERT_TRUE(store.Load(after, mark).ok());
    EXPECT_EQ(after, (std::vector<CSent_Item>{Item(2), Item(3)}));

    // A store that was missing at load time: what arrived since is kept, one mark only.
    QFile::remove(store.Path());
    ASSERT_TRUE(store.Load(items, mark).code == EResult_Code::CannotOpen);
    mark = {};
    ASSERT_TRUE(store.Append(Item(4)).ok());
    ASSERT_TRUE(store.Rewrite({}, mark).ok());
    EXPECT_EQ(ReadBytes(store.Path()), QByteArray("\xFF\xFE") + Utf16(FormatSentItemLine(Item(4))));
}

TEST_F(SentItemsStore, RewriteRefusesAFileReplacedSinceTheLoad)
{
    ASSERT_TRUE(store.Append(Item(1)).ok());
    std::vector<CSent_Item> items;
    CText_File_Mark viewerA, viewerB;
    ASSERT_TRUE(store.Load(items, viewerA).ok());
    ASSERT_TRUE(store.Load(items, viewerB).ok());
    ASSERT_TRUE(store.Rewrite({}, viewerB).ok());
    ASSERT_TRUE(store.Append(Item(2)).ok());
    const QByteArray before = ReadBytes(store.Path());
    EXPECT_EQ(store.Rewrite({Item(1)}, viewerA).code, EResult_Code::Changed);
    EXPECT_EQ(ReadBytes(store.Path()), before);
}

TEST_F(SentItemsStore, LastLineWithoutLineFeedIsNotARecord)
{
    WriteBytes(store.Path(), QByteArray("\xFF\xFE") + Utf16(FormatSentItemLine(Item(1)) + QStringLiteral("\a2\vhalf")));
    std::vector<CSent_Item> items;
    CText_File_Mark mark;
    ASSERT_TRUE(store.Load(items, mark).ok());
    EXPECT_EQ(items, std::vector<CSent_Item>{Item(1)});
}

} // namespace
