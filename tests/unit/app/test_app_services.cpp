#include "core/app/app_services.h"
#include "core/app/codepage.h"

#include <gtest/gtest.h>

TEST(IsValidListName, Table)
{
    const struct {
        QString name;
        bool valid;
    } rows[] = {
        {QStringLiteral("Customers"), true},
        {QStringLiteral("Com5"), false},
        {QStringLiteral("aux"), false},
        {QStringLiteral("LPT9"), false},
        {QStringLiteral("nul"), false},
        {QStringLiteral("com10"), true},  // only the single-digit device names are reserved
        {QStringLiteral("com0"), true},
        {QStringLiteral("console"), true},
        {QStringLiteral("caf") + QChar(233), false},
        {QStringLiteral("tab\there"), false},
        {QStringLiteral("a|b"), false},
        {QStringLiteral("a:b"), true}, // the colon is the callers' check, not this one
        {QStringLiteral("Ω list"), true}, // above 255 is allowed
    };
    for (const auto &r : rows)
        EXPECT_EQ(IsValidListName(r.name), r.valid) << r.name.toStdString();
    EXPECT_TRUE(HasForbiddenNameCharacters(QStringLiteral("a:b")));
    EXPECT_FALSE(HasForbiddenNameCharacters(QStringLiteral("ab")));
}

TEST(FileErrorText, Forms)
{
    EXPECT_EQ(FileErrorText(QString()), QStringLiteral("Error in file accessing."));
    EXPECT_EQ(FileErrorText(QStringLiteral("The operation completed successfully.")),
              QStringLiteral("Error in file accessing."));
    EXPECT_EQ(FileErrorText(QStringLiteral("  Failure creating file. Disk full")),
              QStringLiteral("Error in File creation.\n\nOR\n\nThere is not enough space on the disk."));
    EXPECT_EQ(FileErrorText(QStringLiteral(" Permission denied \n")),
              QStringLiteral("Error in file accessing.\n\nOR\n\nPermission denied"));
}

TEST(FoldLineBreaks, PairsOnly)
{
    int pairs = -1;
    const QString in = QStringLiteral("a\r\nb\nc\rd");
    const QString out = FoldLineBreaks(in, &pairs);
    EXPECT_EQ(out, QStringLiteral("a\nb\nc\rd"));
    EXPECT_EQ(out.size(), in.size() - 1);
    EXPECT_EQ(pairs, 1);
    EXPECT_EQ(FoldLineBreaks(QStringLiteral("\r\n\r\n"), &pairs), QStringLiteral("\n\n"));
    EXPECT_EQ(pairs, 2);
}

TEST(Windows1252, BothWays)
{
    // Euro sign, accented letters and the typographic quotes live in the 0x80 block.
    const QString text = QStringLiteral("€ é ‘x’ ü");
    const QByteArray bytes = ToWindows1252(text);
    EXPECT_EQ(bytes, QByteArray("\x80 \xE9 \x91x\x92 \xFC"));
    EXPECT_EQ(FromWindows1252(bytes), text);
    EXPECT_TRUE(FitsWindows1252(text));

    // Characters the page lacks: one replacement each, a surrogate pair counts once.
    const QString foreign = QStringLiteral("aΩb") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("c");
    EXPECT_EQ(ToWindows1252(foreign), QByteArray("a?b?c"));
    EXPECT_EQ(ToWindows1252(foreign, '#'), QByteArray("a#b#c"));
    EXPECT_FALSE(FitsWindows1252(foreign));

    // The undefined bytes decode to the control character of the same code.
    EXPECT_EQ(FromWindows1252(QByteArray("\x81\x8D")), QString(QChar(0x81)) + QChar(0x8D));
    EXPECT_EQ(ToWindows1252(QString()), QByteArray());
}
