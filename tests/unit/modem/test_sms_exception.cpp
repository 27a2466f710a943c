/*
 * Checks how CSMSException derives its message from its code. A zero code keeps the modem's text;
 * kNoModemResponse gets a fixed sentence and keeps the given text apart in Text. A platform code
 * is 0x80070000 plus an errno and reads as the system message, after the path when one is given,
 * with what() matching. ErrorMessageOf returns nothing for bare 0x80070000 and cuts a
 * 5000-character text to 4096.
 */
#include "core/modem/sms_exception.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(SmsException, MessageFollowsTheCode)
{
    const CSMSException modem = CSMSException::ModemError(QStringLiteral("+CMS ERROR: 330"));
    EXPECT_EQ(modem.Code(), 0u);
    EXPECT_EQ(modem.Message(), QStringLiteral("+CMS ERROR: 330"));

    const CSMSException none(CSMSException::kNoModemResponse, QStringLiteral("Manufacturer : \n"));
    EXPECT_EQ(none.Message(), QStringLiteral("Failed to receive a response from the modem."));
    EXPECT_EQ(none.Text(), QStringLiteral("Manufacturer : \n"));

    const CSMSException busy = CSMSException::PlatformError(EBUSY, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(busy.Code(), 0x80070000u + EBUSY);
    EXPECT_TRUE(busy.Message().startsWith(QStringLiteral("/dev/ttyUSB0: "))) << busy.Message().toStdString();

    const CSMSException bare(0x80070000u + ENOENT, QString());
    EXPECT_EQ(bare.Message(), QStringLiteral("No such file or directory"));
    EXPECT_STREQ(bare.what(), "No such file or directory");
}

TEST(SmsException, ErrorMessageOfDropsTheSuccessText)
{
    EXPECT_EQ(ErrorMessageOf(CSMSException(0x80070000u, QString())), QString());
    EXPECT_EQ(ErrorMessageOf(CSMSException::ModemError(QString(5000, u'x'))).size(), 4096);
    try {
        throw CSMSException::ModemError(QStringLiteral("ERROR"));
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "ERROR");
    }
}
