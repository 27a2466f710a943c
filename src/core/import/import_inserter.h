#pragma once

#include "core/import/import_request.h"
#include "core/recipients/import_counters.h"
#include "core/recipients/recipient_list.h"

#include <QByteArrayView>
#include <QString>

// Where an import's accepted values go: each offered text is checked (the number
// rules, or the value check when the request says so) and staged in source order;
// the caller commits the block to the top of the list when the reading ends.
class CImport_Inserter
{
public:
    CImport_Inserter(CRecipient_List &target, const CImport_Request &request, const CNumber_Set &exclusion,
                     ImportCounters &counters)
        : target(target), request(request), exclusion(exclusion), counters(counters)
    {
    }

    // Checks a token; stages it with the request's message (or `message` when
    // given). Returns the accepted number, or an empty text.
    QString Offer(const QString &token);
    QString Offer(const QString &token, const QString &message);
    // A token of single-byte text with the request's message; true when staged.
    // Plain numbers are checked and staged without becoming text.
    bool OfferLatin1(QByteArrayView token);
    qsizetype Staged() const { return staged; }
    CRecipient_List &Target() { return target; }
    const CImport_Request &Request() const { return request; }

private:
    QString Check(const QString &token);
    bool OfferPacked(CNumber_Key key, const QString &message);
    CRecipient_List &target;
    const CImport_Request &request;
    const CNumber_Set &exclusion;
    ImportCounters &counters;
    qsizetype staged = 0;
    QString error;
};
