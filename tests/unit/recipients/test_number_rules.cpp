/*
 * Table-driven checks of the recipient number rules: ValidateRecipientNumber as import and paste
 * use it, CheckEditedNumber as the row editor uses it, the character test alone, and the
 * composer's text and count helpers. Each table row holds an input, the expected result, the
 * expected error text and a reason that also names the generated test. The fixtures put 111 and
 * 222 in the list and 111 and 333 in the exclusion set, so 111 meets both rules and 333 only
 * exclusion.
 */
#include "core/recipients/number_rules.h"
#include "core/recipients/recipient_rules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace {

// Test names from a case's reason: letters and digits only.
template <class Case> std::string CaseName(const testing::TestParamInfo<Case> &info)
{
    // Keeps only the letters and digits of the reason, since gtest test names allow no blanks or
    // punctuation, and appends the index so two reasons that reduce to the same letters still give
    // distinct names; "21 digits" at index 9 becomes "21digits_9".
    std::string name;
    // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
    for (const char *p = info.param.why; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name + "_" + std::to_string(info.index);
}

struct NumberCase
{
    const char *raw;
    const char *accepted; // nullptr: refused
    // Expected error text; empty for every case that is accepted.
    const char *error;
    // Printed with a failure and turned into the test name by CaseName.
    const char *why;
};

// Import normalisation removes dashes, brackets and inner blanks, trims outer white space and
// drops a decimal tail that is empty or all zeros; a leading plus is kept, an inner plus, letters
// or a real decimal tail refuse the number, and at most 20 digits pass.
const NumberCase kNumberCases[] = {
    {"98765-43210", "9876543210", "", "dash removed"},
    {"(98765) 43210", "9876543210", "", "brackets and blank removed"},
    {"98765 43210", "9876543210", "", "inner blank removed"},
    {"9876543210.00", "9876543210", "", "zero decimal tail from a spreadsheet cell"},
    {"9876543210.", "9876543210", "", "empty decimal tail"},
    {"9876543210.5", nullptr, "Please enter a valid phone number.", "real decimal tail"},
    {"+919876543210", "+919876543210", "", "leading plus"},
    {"91+9876543210", nullptr, "Please enter a valid phone number.", "inner plus"},
    {"12345678901234567890", "12345678901234567890", "", "exactly 20 digits"},
    {"123456789012345678901", nullptr, "Please enter a valid phone number.", "21 digits"},
    {"98765abc", nullptr, "Please enter a valid phone number.", "letters"},
    {"  \t98765\t ", "98765", "", "outer white space trimmed"},
    {"--()", nullptr, "Please enter a valid phone number.", "nothing left"},
    {"", nullptr, "Please enter a valid phone number.", "empty"},
    {"٩٨٧", nullptr, "Please enter a valid phone number.", "non-ASCII digits"},
};

// Lets gtest print a case as its raw input rather than as the bytes of the struct.
void PrintTo(const NumberCase &c, std::ostream *os) { *os << '"' << c.raw << '"'; }

class ValidateNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(ValidateNumber, AcceptsOrRefusesWithTheProductText)
{
    const NumberCase &c = GetParam();
    CRecipient_List list;
    CExclusion_Numbers exclusion;
    ImportCounters counters;
    QString error;
    // Both checks are on but the list and exclusion set are empty, so only the form of the number
    // decides.
    const QString n = ValidateRecipientNumber(list, QString::fromUtf8(c.raw), error,
                                              {true, true}, exclusion, counters);
    // A refused number comes back as an empty string, so a nullptr expectation is compared with an
    // empty one.
    EXPECT_EQ(n, QString::fromUtf8(c.accepted ? c.accepted : "")) << c.why;
    EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidateNumber, testing::ValuesIn(kNumberCases), CaseName<NumberCase>);

TEST(HasInvalidNumberCharacters, OrderOfTheTestsDoesNotHideDashes)
{
    // The character test alone (used by the row editor) accepts dashes, which
    // normalisation would have removed.
    EXPECT_FALSE(HasInvalidNumberCharacters(QStringLiteral("98765-43210")));
    // Outer blanks pass the character test, while an inner blank and a string of blanks alone fail
    // it.
    EXPECT_FALSE(HasInvalidNumberCharacters(QStringLiteral(" 98765 ")));
    EXPECT_TRUE(HasInvalidNumberCharacters(QStringLiteral("98 765")));
    EXPECT_TRUE(HasInvalidNumberCharacters(QStringLiteral("   ")));
}

TEST(ValidateRecipientNumber, CountersFollowEachStep)
{
    CRecipient_List list;
    list.InsertRow(0, {QStringLiteral("111"), {}});
    list.InsertRow(0, {QStringLiteral("222"), {}});
    CExclusion_Numbers exclusion;
    exclusion.Replace({QStringLiteral("111"), QStringLiteral("333")});
    ImportCounters c;
    QString error;
    const CNumber_Checks both{true, true};

    // empty after normalising: nothing counted
    EXPECT_TRUE(ValidateRecipientNumber(list, QStringLiteral(" - "), error, both, exclusion, c).isEmpty());
    // The counters read {readable, valid, skipped, excluded}; an input that is empty after
    // normalising is not even readable.
    EXPECT_EQ(c, (ImportCounters{0, 0, 0, 0}));
    // readable but invalid
    ValidateRecipientNumber(list, QStringLiteral("12a"), error, both, exclusion, c);
    EXPECT_EQ(c, (ImportCounters{1, 0, 0, 0}));
    // duplicate and excluded: skipped only
    ValidateRecipientNumber(list, QStringLiteral("111"), error, both, exclusion, c);
    EXPECT_EQ(error, kMsgNumberExists);
    // 111 is both in the list and excluded, yet only skipped rises: valid goes to 1 first, then
    // the duplicate check ends the checks with its own error.
    EXPECT_EQ(c, (ImportCounters{2, 1, 1, 0}));
    // excluded
    ValidateRecipientNumber(list, QStringLiteral("333"), error, both, exclusion, c);
    EXPECT_EQ(error, kMsgNumberExcluded);
    // 333 passes the duplicate check, so valid rises to 2 and the exclusion check counts it.
    EXPECT_EQ(c, (ImportCounters{3, 2, 1, 1}));
    // flags off: both pass
    EXPECT_EQ(ValidateRecipientNumber(list, QStringLiteral("111"), error, {}, exclusion, c),
              QStringLiteral("111"));
    EXPECT_EQ(ValidateRecipientNumber(list, QStringLiteral("333"), error, {}, exclusion, c),
              QStringLiteral("333"));
    // With both checks off, the two numbers add only to readable and valid, from 3 and 2 to 5 and
    // 4.
    EXPECT_EQ(c, (ImportCounters{5, 4, 1, 1}));
    // +91... and 91... are different numbers
    EXPECT_EQ(ValidateRecipientNumber(list, QStringLiteral("+111"), error, both, exclusion, c),
              QStringLiteral("+111"));
}

struct EditCase
{
    // The row's number before the edit; when the typed text equals it, no check runs at all.
    const char *original;
    const char *typed;
    // skip and exclude are passed as the CNumber_Checks of the edit.
    bool skip;
    bool exclude;
    const char *error;
    const char *why;
};

// The editor does not normalise as import does: a leading blank and a dash pass, a trailing blank
// is kept as typed, and a tab or carriage return is refused.
const EditCase kEditCases[] = {
    {"111", "111", true, true, "", "unchanged: no check even though 111 is excluded"},
    {"111", "222", true, false, "Entered number already exists.", "another row holds it"},
    {"111", "222", false, false, "", "duplicates allowed"},
    {"111", "333", false, true, "Entered number is in exclusion list.", "excluded"},
    {"111", " 444", true, true, "", "blank before the number passes"},
    {"111", "", true, true, "Please enter a valid phone number.", "empty"},
    {"111", "4+44", true, true, "Please enter a valid phone number.", "inner plus"},
    {"111", "44-4", true, true, "", "dash passes the character test"},
    {"111", "123456789012345678901", false, false, "Please enter a valid phone number.", "21"},
    {"111", "444\r", false, false, "Please enter a valid phone number.", "line break kept out of AT commands"},
    {"111", "\t444", false, false, "Please enter a valid phone number.", "tab"},
    {"111", "444 ", false, false, "", "trailing blank is kept as typed"},
};

void PrintTo(const EditCase &c, std::ostream *os) { *os << '"' << c.typed << '"'; }

class EditNumber : public testing::TestWithParam<EditCase> {};

TEST_P(EditNumber, RowEditorChecks)
{
    const EditCase &c = GetParam();
    CRecipient_List list;
    list.InsertRow(0, {QStringLiteral("111"), {}});
    list.InsertRow(0, {QStringLiteral("222"), {}});
    CExclusion_Numbers exclusion;
    exclusion.Replace({QStringLiteral("111"), QStringLiteral("333")});
    EXPECT_EQ(CheckEditedNumber(list, QString::fromUtf8(c.original), QString::fromUtf8(c.typed),
                                {c.skip, c.exclude}, exclusion),
              QString::fromUtf8(c.error))
        << c.why;
}

INSTANTIATE_TEST_SUITE_P(Cases, EditNumber, testing::ValuesIn(kEditCases), CaseName<EditCase>);

// The editor holds LF breaks and the composer CRLF, and the count is in UTF-16 units.
TEST(Composer, CountsUtf16UnitsAndCrLfBreaks)
{
    // The emoji is four UTF-8 bytes, which become two UTF-16 units in the QString.
    const QString editor = QStringLiteral("a\nb") + QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString text = ComposerTextFromEditor(editor);
    EXPECT_EQ(text, QStringLiteral("a\r\nb") + QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(ComposerCharacterCount(text), 6); // CR LF = 2, emoji = 2
    EXPECT_EQ(CharactersText(6), QStringLiteral("6 Characters"));
    // Converting back turns CRLF into LF again, so the round trip returns the editor text
    // unchanged.
    EXPECT_EQ(EditorTextFromComposer(text), editor);
}

TEST(AppliedMessage, SetOnlyWhileEmptyAndComposerHasText)
{
    QString applied;
    // An empty composer text leaves the applied message empty; once set, a later insert with other
    // text does not replace it.
    NoteRowInserted(applied, {});
    EXPECT_TRUE(applied.isEmpty());
    NoteRowInserted(applied, QStringLiteral("Hello"));
    EXPECT_EQ(applied, QStringLiteral("Hello"));
    NoteRowInserted(applied, QStringLiteral("Other"));
    EXPECT_EQ(applied, QStringLiteral("Hello"));
}

} // namespace
