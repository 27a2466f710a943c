#pragma once

#include <QString>
#include <QStringList>

// Pure functions over the text of one modem reply (echo, information lines and
// final result, as WaitFor collected it). None of them does I/O, so each can be
// tested with a table of real replies.

// Removes the lines modems send on their own (^RSSI:, RING, +CMTI: ...) and the
// lines that are a bare "OK" result. `ownPrefix` ("+CREG") is kept as a reply.
QString StripUnsolicitedLines(const QString &reply, const QString &ownPrefix = QString());

// The clean-up of identification replies: unsolicited lines and the "OK" result
// line go; every "?", "<", ">" and (unless keepQuotes) double quote goes; the
// listed words (the command and its reply prefixes) go; a leading ":" goes.
QString CleanReply(const QString &reply, const QStringList &words, bool keepQuotes = false);

// AT+CMGF? reply: "1" text, "0" PDU, "2" both digits, "" neither.
QString ParseMessageFormat(const QString &reply);

// AT+CMGF=? reply: 1 PDU only, 2 text only, 3 both; `fallback` when the reply
// names neither mode.
int ParseSupportedSmsFormats(const QString &reply, int fallback);

// The text of a modem's error reply, empty when the reply holds no error:
// "ERROR", the "+CMS ERROR..." or "+CME ERROR..." line, or "+CMS ERROR: 500"
// for any other reply that holds the word ERROR.
QString ClassifyReply(const QString &reply);

// The error text an exception carries: a "+CMS ERROR: nnn" (or +CME) line stays
// whole, what follows it goes.
QString NormaliseModemError(const QString &text);

// Identification values.
QString ParseManufacturer(const QString &reply);   // AT+GMI / AT+CGMI
QString ParseModel(const QString &reply);          // AT+GMM / AT+CGMM, "MODEL=" rule
QString ParseImei(const QString &reply);           // AT+CGSN / AT+GSN: 14-17 digits, "Undefined" or ""
bool IsImeiShape(const QString &value);
QString ParseServiceCentre(const QString &reply);  // AT+CSCA?
QString ParseOperator(const QString &reply);       // AT+COPS?
QString ParseSignalQuality(const QString &reply);  // AT+CSQ: "Good (17)" ...

// Text of a support code 0..3: "None", "PDU Mode", "Text Mode", "PDU Mode & Text Mode".
QString SmsFormatsText(int formats);

// True when the AT+CSCS=? reply names the character set.
bool CharacterSetListHas(const QString &reply, const QString &name);
