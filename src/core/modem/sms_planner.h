#pragma once

// What a submission sends for one message: the PDUs of PDU mode, or the bodies of text
// mode. Pure computation on top of pdu_encoder.h; safe from any thread.
//
// Both planners take the text as it will be sent, that is after FoldLineBreaks() (CR LF
// pairs become LF), and the flash and Unicode choices that apply to the message
// (EffectiveFormat() of outgoing_sms.h; text mode also drops Unicode when
// NeedsUnicode() is false). An empty result means "send nothing": the destination or
// service centre is not a plain number, or the text needs more than 255 parts.

#include "core/modem/pdu_encoder.h"

#include <QString>
#include <QStringList>

#include <vector>

// A single PDU carries the whole text when the text has at most this many UTF-16 code
// units (and, for 7-bit, at most 160 septets) and its TPDU is at most 154 octets.
inline constexpr int kSinglePduSevenBitChars = 160;
inline constexpr int kSinglePduUcs2Chars = 70;
inline constexpr int kSinglePduSevenBitSeptets = 160;
inline constexpr int kSinglePduMaxTpduOctets = 154;
inline constexpr int kMaxConcatenatedParts = 255;

// Text-mode parts: independent messages of at most this many code units (and, for 7-bit,
// septets, an extension character counting two).
inline constexpr int kTextModeSevenBitPartChars = 150;
inline constexpr int kTextModeUcs2PartChars = 64;

// PDU mode: the PDUs to submit in order, each with the TPDU length for AT+CMGS=<length>.
//
// - One PDU (EncodeSingle, the service centre included: empty gives "00") when the text
//   has at most 160 (7-bit) or 70 (Unicode) code units, at most 160 septets, and the
//   TPDU is at most 154 octets.
// - Otherwise a concatenated message: each part carries up to 152 septets (7-bit) or 66
//   UTF-16 code units (Unicode), and the header announces the number of parts actually
//   made, so no text is lost and no part is empty. A part ends one septet or code unit
//   early rather than split an escape pair or a surrogate pair. When no such split
//   occurs, part n is exactly EncodePart(text, ..., parts, n, reference).
//
// `serviceCentre` is trimmed; empty means the modem's own. `reference`: the low 16 bits
// of the value NextMessageReference() returned when the submission started
// (ConcatenationReference()); every part of the message carries it.
std::vector<CEncoded_Pdu> PlanPduMessage(const QString &text, const QString &destination,
                                        const QString &serviceCentre, bool flash,
                                        bool unicode, quint16 reference);

// Text mode: the bodies to send one after another, each as an independent message with
// AT+CMGS="<destination>" (the modem builds the PDU; text mode has no concatenation).
//
// - The whole text as one body when it has at most 70 code units (Unicode) or at most
//   160 code units and 160 septets (7-bit), and a single PDU of it to `destination`
//   would have a TPDU of at most 154 octets.
// - Otherwise parts of at most 64 code units (Unicode) or 150 code units and 150 septets
//   (7-bit), the last holding the rest; a part never ends inside a surrogate pair.
//
// The caller converts each body: ToUcs2Hex() under the "HEX"/"UCS2" character sets, else
// 8-bit text.
QStringList PlanTextMessage(const QString &text, const QString &destination, bool unicode);

// The number of SMS a message costs in PDU mode, as PlanPduMessage() cuts it (with
// Unicode on or off); 0 when the text needs more than 255 parts.
int PduPartCount(const QString &text, bool unicode);
