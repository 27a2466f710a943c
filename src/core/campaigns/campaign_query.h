/*
 * Wraps libpq for the campaign store: CQuery reads the cells of a shared PGresult as text or
 * numbers, and CConnection owns one PGconn with its lock and the prepared-statement names of that
 * session.
 */
#pragma once

// The result of one statement, for the campaign store's own files.

#include "core/campaigns/campaign_store.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

struct CCampaign_Store::CQuery
{
    std::shared_ptr<PGresult> result;
    int Rows() const { return PQntuples(result.get()); }
    QString Text(int row, int column) const { return QString::fromUtf8(PQgetvalue(result.get(), row, column)); }
    // The cell text goes through toLongLong, so a null cell (an empty string) or non-numeric text
    // reads as 0.
    qint64 Number(int row, int column) const { return QByteArray(PQgetvalue(result.get(), row, column)).toLongLong(); }
    bool IsNull(int row, int column) const { return PQgetisnull(result.get(), row, column) != 0; }
    qint64 Affected() const { return QByteArray(PQcmdTuples(result.get())).toLongLong(); }
};

struct CCampaign_Store::CConnection
{
    PGconn *conn = nullptr;
    std::mutex lock;
    std::unordered_map<std::string, std::string> prepared; // statement text -> its name in this session
    ~CConnection()
    {
        if (conn)
            PQfinish(conn);
    }
};
