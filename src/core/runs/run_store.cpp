/*
 * Maps run and row states to and from the fixed text keys they are stored under, counts rows by
 * state, and derives two comparison keys: the last nine digits a number is matched by, and a
 * SHA-256 fingerprint of a list. Unknown keys give nullopt.
 */
#include "core/runs/run_store.h"

#include <QCryptographicHash>

#include <array>
#include <utility>

namespace {

// These texts are what is stored; changing one makes RowStateFromKey return nullopt for keys
// written earlier.
constexpr std::array<std::pair<ERun_Row_State, const char *>, 8> kRowStateKeys{{
    {ERun_Row_State::Waiting, "waiting"},
    {ERun_Row_State::Committing, "committing"},
    {ERun_Row_State::Sent, "sent"},
    {ERun_Row_State::Failed, "failed"},
    {ERun_Row_State::Unconfirmed, "unconfirmed"},
    {ERun_Row_State::NotSent, "not sent"},
    {ERun_Row_State::Excluded, "excluded"},
    {ERun_Row_State::Skipped, "skipped"},
}};

constexpr std::array<std::pair<ERun_State, const char *>, 4> kRunStateKeys{{
    {ERun_State::Running, "running"},
    {ERun_State::Finished, "finished"},
    {ERun_State::Stopped, "stopped"},
    {ERun_State::Interrupted, "interrupted"},
}};

} // namespace

QString RowStateKey(ERun_Row_State state)
{
    for (const auto &[s, key] : kRowStateKeys)
        if (s == state)
            return QString::fromLatin1(key);
    return {};
}

std::optional<ERun_Row_State> RowStateFromKey(const QString &key)
{
    for (const auto &[s, k] : kRowStateKeys)
        if (key == QLatin1String(k))
            return s;
    return std::nullopt;
}

QString RunStateKey(ERun_State state)
{
    for (const auto &[s, key] : kRunStateKeys)
        if (s == state)
            return QString::fromLatin1(key);
    return {};
}

std::optional<ERun_State> RunStateFromKey(const QString &key)
{
    for (const auto &[s, k] : kRunStateKeys)
        if (key == QLatin1String(k))
            return s;
    return std::nullopt;
}

bool IsNotSentState(ERun_Row_State state)
{
    return state == ERun_Row_State::Waiting || state == ERun_Row_State::Failed
           || state == ERun_Row_State::NotSent;
}

qint64 &CRun_Counts_By_State::Of(ERun_Row_State state)
{
    switch (state) {
    case ERun_Row_State::Waiting: return waiting;
    case ERun_Row_State::Committing: return committing;
    case ERun_Row_State::Sent: return sent;
    case ERun_Row_State::Failed: return failed;
    case ERun_Row_State::Unconfirmed: return unconfirmed;
    case ERun_Row_State::NotSent: return notSent;
    case ERun_Row_State::Excluded: return excluded;
    case ERun_Row_State::Skipped: return skipped;
    }
    // Reached only for a value outside the enumerators; it falls back to the waiting count.
    return waiting;
}

qint64 CRun_Counts_By_State::Of(ERun_Row_State state) const
{
    // Reuses the non-const switch and returns a copy; nothing is written through the cast.
    return const_cast<CRun_Counts_By_State *>(this)->Of(state);
}

QString RecipientMatchKey(const QString &number)
{
    QString digits;
    digits.reserve(number.size());
    for (const QChar c : number) {
        if (c.isDigit())
            digits.append(c);
    }
    // For example "+12 345 678 9012" keeps 123456789012 and gives 456789012; fewer than nine
    // digits come back whole.
    return digits.right(9);
}

QByteArray RecipientListKey(const std::vector<CRun_Row_Input> &rows, const QString &runMessage)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QChar separator(0);
    for (const CRun_Row_Input &row : rows) {
        // An empty row message is hashed as the run's message, so the key follows the text each
        // row is sent with.
        const QString &message = row.message.isEmpty() ? runMessage : row.message;
        // Each text goes in as raw UTF-16 followed by a zero code unit, so where a number ends is
        // part of the hash: "12" with "3" differs from "1" with "23".
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(row.number.utf16()), row.number.size() * 2));
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&separator), 2));
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(message.utf16()), message.size() * 2));
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&separator), 2));
    }
    return hash.result();
}
