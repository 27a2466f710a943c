#include "core/campaigns/campaign_store.h"

#include "core/campaigns/campaign_query.h"

#include "core/app/trace.h"

#include <libpq-fe.h>

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <functional>
#include <thread>
#include <utility>

namespace {

constexpr std::array<const char *, 7> kRowStateKeys{"waiting",     "claimed",  "committing", "sent",
                                                    "failed",      "unconfirmed", "excluded"};

// Any two processes creating the schema at once take turns.
constexpr const char *kSchemaLock = "SELECT pg_advisory_xact_lock(7215031802)";

constexpr const char *kSchema[] = {
    "CREATE TABLE IF NOT EXISTS campaigns ("
    " id bigserial PRIMARY KEY,"
    " name text NOT NULL UNIQUE,"
    " message text NOT NULL,"
    " options jsonb NOT NULL,"
    " state text NOT NULL DEFAULT 'running' CHECK (state IN ('running', 'stopped')),"
    " created timestamptz NOT NULL DEFAULT now())",
    // Every index here is paid for on each row's updates (claimed, committing,
    // outcome) and once more per row loaded, and a column an index names (in its key
    // or its condition) makes every update that changes it write each index anew.
    // So the indexes are on columns that change only when a row enters or leaves
    // them: the waiting rows are those never handed out (`claimed` is null while a
    // row waits), the rows in hand those handed out and not finished. The committing
    // record, the one update a body waits for, changes none of them and is written
    // beside the row's old version on its page, with no index touched. The states
    // are this store's own words, not checked per update. The loader writes a
    // campaign and its rows in one transaction, so the rows need no reference
    // checked per row.
    "CREATE TABLE IF NOT EXISTS campaign_rows ("
    " id bigserial PRIMARY KEY,"
    " campaign bigint NOT NULL,"
    " row_index bigint NOT NULL,"
    " number text NOT NULL,"
    " message text," // null: the campaign's
    " state text NOT NULL DEFAULT 'waiting',"
    " owner text,"
    " lease_until timestamptz,"
    " device integer,"
    " attempts integer NOT NULL DEFAULT 0,"
    " result text NOT NULL DEFAULT '',"
    " claimed timestamptz," // null while waiting
    " committing timestamptz,"
    " finished timestamptz)", // null until its outcome
    // By part of the list (kClaimParts), then in list order: see ClaimStatement.
    "CREATE INDEX IF NOT EXISTS campaign_rows_waiting_by_part ON campaign_rows (campaign, (row_index % 16), row_index)"
    " WHERE claimed IS NULL",
    "CREATE INDEX IF NOT EXISTS campaign_rows_held ON campaign_rows (owner) WHERE claimed IS NOT NULL AND finished IS NULL",
    "CREATE TABLE IF NOT EXISTS campaign_workers ("
    " campaign bigint NOT NULL REFERENCES campaigns (id) ON DELETE CASCADE,"
    " owner text NOT NULL,"
    " lease_seconds integer NOT NULL,"
    " note text NOT NULL,"
    " seen timestamptz NOT NULL DEFAULT now(),"
    " PRIMARY KEY (campaign, owner))",
    "CREATE TABLE IF NOT EXISTS campaign_exclusions ("
    " number text PRIMARY KEY,"
    " added timestamptz NOT NULL DEFAULT now())",
    // What comes back. A part is kept under the key of the device that sent it, which
    // names its PC: two PCs each have a COM1, and a report is matched only to a part
    // of the device it came in on. Times of parts are the server's, the one clock
    // every PC shares.
    "CREATE TABLE IF NOT EXISTS campaign_parts ("
    " campaign bigint NOT NULL REFERENCES campaigns (id) ON DELETE CASCADE,"
    " row_id bigint NOT NULL REFERENCES campaign_rows (id) ON DELETE CASCADE,"
    " part integer NOT NULL,"
    " device text NOT NULL,"
    " mr integer NOT NULL,"
    " recipient_key text NOT NULL,"
    " sent timestamptz NOT NULL DEFAULT now(),"
    " state text NOT NULL DEFAULT 'pending',"
    " final boolean NOT NULL DEFAULT false,"
    " status integer,"
    " report_text text,"
    " PRIMARY KEY (row_id, part))",
    "CREATE INDEX IF NOT EXISTS campaign_parts_awaiting_report ON campaign_parts (device, mr, recipient_key, sent)"
    " WHERE NOT final",
    "CREATE INDEX IF NOT EXISTS campaign_parts_by_campaign ON campaign_parts (campaign)",
    "CREATE TABLE IF NOT EXISTS campaign_reports ("
    " id bigserial PRIMARY KEY,"
    " device text NOT NULL,"
    " mr integer NOT NULL,"
    " recipient text NOT NULL,"
    " status integer NOT NULL,"
    " state text NOT NULL,"
    " final boolean NOT NULL,"
    " text text NOT NULL,"
    " sc_ms bigint NOT NULL,"
    " discharge_ms bigint NOT NULL,"
    " received_ms bigint NOT NULL,"
    " campaign bigint REFERENCES campaigns (id) ON DELETE CASCADE," // null: unmatched
    " row_id bigint REFERENCES campaign_rows (id) ON DELETE CASCADE,"
    " part integer)",
    "CREATE INDEX IF NOT EXISTS campaign_reports_by_campaign ON campaign_reports (campaign) WHERE campaign IS NOT NULL",
    "CREATE TABLE IF NOT EXISTS campaign_replies ("
    " id bigserial PRIMARY KEY,"
    " device text NOT NULL,"
    " sender text NOT NULL,"
    " sent_ms bigint NOT NULL,"
    " received_ms bigint NOT NULL,"
    " text text NOT NULL,"
    " parts integer NOT NULL,"
    " complete boolean NOT NULL,"
    " opt_out boolean NOT NULL,"
    " campaign bigint REFERENCES campaigns (id) ON DELETE CASCADE," // null: answers no row
    " row_id bigint REFERENCES campaign_rows (id) ON DELETE CASCADE)",
};

// Claimed rows of a gone worker go back; its committing rows may be on a phone.
constexpr const char *kSweep =
    "UPDATE campaign_rows SET"
    " state = CASE state WHEN 'claimed' THEN 'waiting' ELSE 'unconfirmed' END,"
    " result = CASE state WHEN 'claimed' THEN result ELSE 'Unconfirmed: its PC stopped answering' END,"
    " finished = CASE state WHEN 'claimed' THEN NULL ELSE now() END,"
    " claimed = CASE state WHEN 'claimed' THEN NULL ELSE claimed END,"
    " lease_until = NULL"
    " WHERE campaign = $1 AND state IN ('claimed', 'committing') AND lease_until < now()"
    " AND claimed IS NOT NULL AND finished IS NULL" // the rows in hand, through their index
    " RETURNING state";

// Appended to the condition of a statement whose commit need not wait for the disk:
// set_config(..., true) lasts to the end of the statement's own transaction, whose
// commit reads it. Such a commit is made durable by the next one that waits (the
// server writes its log in order), and every committing record waits: a claim or an
// outcome lost with the server's crash is never one a body went out on, so it only
// leaves a row to be claimed again, or committing (then unconfirmed), as when the PC
// dies. The run database's outcomes follow the same rule.
#define BULKSMS_NO_WAIT_FOR_DISK " AND (SELECT set_config('synchronous_commit', 'off', true)) IS NOT NULL"

// One statement: the rows it takes are locked until it commits and rows another
// claimer holds are skipped, so no row is handed to two workers. The pick is a CTE so
// that it runs once: as a plain IN (subquery) the planner may rescan it per row, which
// takes more than the limit.
//
// Claimers that all start at the head of the list meet there: each one steps over
// the rows the others have just locked or taken (their index entries stay until no
// transaction may still see them), and that walk grows with the number of claimers.
// So the waiting rows are kept in kClaimParts parts by their place in the list, and
// a claim starts at a part of its own ($4 to $5, picked at random): the parts are
// worked at the same pace, which keeps the list roughly in order, and each head sees
// a few claimers at most. Claim goes on to the other parts when these hold too few.
//
// The limit is written into the statement, not passed: with it unknown, the planner
// prices a plan for any limit above a fresh plan for the one given and plans the
// claim anew every time, which costs more than the claim itself.
#define BULKSMS_OPTED_OUT "EXISTS (SELECT 1 FROM campaign_exclusions e WHERE e.number = r.number)"
constexpr int kClaimParts = 16; // the index's "row_index % 16"
QByteArray ClaimStatement(int limit)
{
    return QByteArrayLiteral(
               "WITH picked AS MATERIALIZED ("
               "  SELECT id FROM campaign_rows WHERE campaign = $1 AND claimed IS NULL AND state = 'waiting'"
               "  AND row_index % 16 >= $4::bigint AND row_index % 16 < $5::bigint"
               "  AND EXISTS (SELECT 1 FROM campaigns WHERE id = $1 AND state = 'running')"
               "  ORDER BY row_index % 16, row_index LIMIT ")
           + QByteArray::number(limit)
           + QByteArrayLiteral(
               " FOR UPDATE SKIP LOCKED)"
               " UPDATE campaign_rows r SET"
               " state = CASE WHEN " BULKSMS_OPTED_OUT " THEN 'excluded' ELSE 'claimed' END,"
               " result = CASE WHEN " BULKSMS_OPTED_OUT " THEN 'Excluded' ELSE r.result END,"
               " finished = CASE WHEN " BULKSMS_OPTED_OUT " THEN now() END,"
               " owner = $2, lease_until = now() + make_interval(secs => $3::int), claimed = now()"
               " FROM campaigns c"
               " WHERE r.id IN (SELECT id FROM picked) AND c.id = r.campaign AND r.state = 'waiting'"
               BULKSMS_NO_WAIT_FOR_DISK
               " RETURNING r.id, r.row_index, r.number, COALESCE(r.message, c.message), r.state");
}
#undef BULKSMS_OPTED_OUT

constexpr const char *kRenew =
    "WITH renewed AS (UPDATE campaign_rows SET lease_until = now() + make_interval(secs => $3::int)"
    "  WHERE campaign = $1 AND owner = $2 AND state IN ('claimed', 'committing')"
    "  AND claimed IS NOT NULL AND finished IS NULL RETURNING id)"
    " SELECT state FROM campaigns WHERE id = $1";

// Only while the lease holds: a row whose lease ran out may be someone else's now.
// A failed row tried again is back in hand (finished is null).
constexpr const char *kCommitting =
    "UPDATE campaign_rows SET state = 'committing', device = $3::int, attempts = attempts + 1,"
    " committing = now(), finished = NULL"
    " WHERE id = $1 AND owner = $2"
    " AND (state = 'failed' OR (state = 'claimed' AND lease_until > now()))";

constexpr const char *kOutcome =
    "UPDATE campaign_rows SET state = $3, device = $4::int, result = $5, finished = now(),"
    " lease_until = NULL"
    " WHERE id = $1 AND owner = $2 AND state IN ('committing', 'unconfirmed')" BULKSMS_NO_WAIT_FOR_DISK;
#undef BULKSMS_NO_WAIT_FOR_DISK

// The text form of COPY: backslash, tab and line ends escaped; \N is null.
QByteArray CopyField(const QString &text, bool nullIfEmpty)
{
    if (nullIfEmpty && text.isEmpty())
        return QByteArrayLiteral("\\N");
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

QString ConnectionError(PGconn *conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

} // namespace

QString CampaignRowStateKey(ECampaign_Row_State state)
{
    return QString::fromLatin1(kRowStateKeys[size_t(state)]);
}

std::optional<ECampaign_Row_State> CampaignRowStateFromKey(const QString &key)
{
    for (size_t i = 0; i < kRowStateKeys.size(); ++i) {
        if (key == QLatin1String(kRowStateKeys[i]))
            return ECampaign_Row_State(i);
    }
    return std::nullopt;
}

QString CampaignStateKey(ECampaign_State state)
{
    return state == ECampaign_State::Running ? QStringLiteral("running") : QStringLiteral("stopped");
}

qint64 CCampaign_Counts::Total() const
{
    qint64 total = 0;
    for (qint64 n : of)
        total += n;
    return total;
}

CCampaign_Store::CCampaign_Store()
{
    pool_.reserve(kMaxConnections);
}

CCampaign_Store::~CCampaign_Store() = default;

namespace {

// The URL is handed to libpq whole (expand_dbname), never pieced into text, so its
// password stays where the user put it and is never shown.
PGconn *Connect(const QByteArray &url)
{
    const char *keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
    const char *values[] = {url.constData(), "5", "bulksms", nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 1);
    // The schema's "already exists" notices are no news to the user.
    if (conn)
        PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    return conn;
}

} // namespace

CResult_Of<std::unique_ptr<CCampaign_Store>> CCampaign_Store::Open(const QString &url)
{
    std::unique_ptr<CCampaign_Store> store(new CCampaign_Store());
    store->url_ = url.toUtf8();
    auto first = std::make_unique<CConnection>();
    first->conn = Connect(store->url_);
    if (!first->conn)
        return CResult::Fail(EResult_Code::CannotOpen, QStringLiteral("the database cannot be reached: out of memory"));
    if (PQstatus(first->conn) != CONNECTION_OK)
        return CResult::Fail(EResult_Code::CannotOpen,
                             QStringLiteral("the database cannot be reached: %1").arg(ConnectionError(first->conn)));
    const QString host = QString::fromUtf8(PQhost(first->conn));
    store->where_ = QStringLiteral("%1 on %2").arg(QString::fromUtf8(PQdb(first->conn)),
                                                    host.startsWith(u'/') ? QStringLiteral("a local socket") : host);
    store->pool_.push_back(std::move(first));
    if (const CResult schema = store->CreateSchema(); !schema.ok())
        return schema;
    return CResult_Of<std::unique_ptr<CCampaign_Store>>(std::move(store));
}

CCampaign_Store::CConnection &CCampaign_Store::Acquire(std::unique_lock<std::mutex> &held)
{
    CConnection *wait = nullptr;
    {
        std::lock_guard pool(poolLock_);
        for (const auto &connection : pool_) {
            std::unique_lock free(connection->lock, std::try_to_lock);
            if (free.owns_lock()) {
                held = std::move(free);
                return *connection;
            }
        }
        if (pool_.size() < kMaxConnections) {
            auto added = std::make_unique<CConnection>();
            added->conn = Connect(url_);
            if (added->conn && PQstatus(added->conn) == CONNECTION_OK) {
                pool_.push_back(std::move(added));
                held = std::unique_lock(pool_.back()->lock);
                return *pool_.back();
            }
        }
        // Every session busy (or no new one to be had): wait for one, threads spread
        // over them.
        wait = pool_[std::hash<std::thread::id>()(std::this_thread::get_id()) % pool_.size()].get();
    }
    held = std::unique_lock(wait->lock);
    return *wait;
}

QString CCampaign_Store::Where() const
{
    return where_;
}

CResult CCampaign_Store::EnsureConnected(CConnection &connection)
{
    if (PQstatus(connection.conn) == CONNECTION_OK)
        return {};
    connection.prepared.clear(); // a new session has none
    PQreset(connection.conn);
    if (PQstatus(connection.conn) == CONNECTION_OK) {
        Trace(QStringLiteral("campaign database: connected again"));
        return {};
    }
    return CResult::Fail(EResult_Code::CannotOpen,
                         QStringLiteral("the database cannot be reached: %1").arg(ConnectionError(connection.conn)));
}

CResult_Of<CCampaign_Store::CQuery> CCampaign_Store::Exec(const char *sql, const QList<QByteArray> &params)
{
    std::unique_lock<std::mutex> held;
    CConnection &connection = Acquire(held);
    if (const CResult connected = EnsureConnected(connection); !connected.ok())
        return connected;
    return ExecOn(connection, sql, params);
}

CResult_Of<CCampaign_Store::CQuery> CCampaign_Store::ExecOn(CConnection &connection, const char *sql,
                                                            const QList<QByteArray> &params)
{
    PGconn *conn_ = connection.conn;
    auto &prepared_ = connection.prepared;
    std::vector<const char *> values;
    values.reserve(size_t(params.size()));
    for (const QByteArray &p : params)
        values.push_back(p.isNull() ? nullptr : p.constData());
    CQuery query;
    if (values.empty()) {
        query.result.reset(PQexecParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0), PQclear);
    } else {
        // Prepared once per session: the claims and per-row records of a busy server
        // would otherwise spend much of their time being parsed and planned again.
        auto found = prepared_.find(sql);
        if (found == prepared_.end()) {
            const std::string name = "bulksms_" + std::to_string(prepared_.size() + 1);
            query.result.reset(PQprepare(conn_, name.c_str(), sql, int(values.size()), nullptr), PQclear);
            if (query.result && PQresultStatus(query.result.get()) == PGRES_COMMAND_OK)
                found = prepared_.emplace(sql, name).first;
        }
        if (found != prepared_.end())
            query.result.reset(PQexecPrepared(conn_, found->second.c_str(), int(values.size()), values.data(), nullptr,
                                              nullptr, 0),
                               PQclear);
    }
    const ExecStatusType status = query.result ? PQresultStatus(query.result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return query;
    const QString why = query.result && PQresultErrorMessage(query.result.get())[0]
                            ? QString::fromUtf8(PQresultErrorMessage(query.result.get())).trimmed()
                            : ConnectionError(conn_);
    const bool lost = PQstatus(conn_) != CONNECTION_OK;
    return CResult::Fail(lost ? EResult_Code::CannotOpen : EResult_Code::WriteFailed,
                         lost ? QStringLiteral("the database cannot be reached: %1").arg(why)
                              : QStringLiteral("the database refused a statement: %1").arg(why));
}

CResult CCampaign_Store::ExecOk(const char *sql, const QList<QByteArray> &params)
{
    return Exec(sql, params).result;
}

CResult CCampaign_Store::CreateSchema()
{
    return InTransaction([this](CConnection &c) -> CResult {
        CResult r = ExecOn(c, kSchemaLock, {}).result;
        for (const char *statement : kSchema) {
            if (r.ok())
                r = ExecOn(c, statement, {}).result;
        }
        // Servers set up before version 2 lose the indexes and checks that made every
        // row's update dearer; done once (an ALTER TABLE locks out the workers).
        if (r.ok())
            r = ExecOn(c, "CREATE TABLE IF NOT EXISTS campaign_schema (version integer NOT NULL)", {}).result;
        if (!r.ok())
            return r;
        std::shared_ptr<PGresult> version(PQexec(c.conn, "SELECT COALESCE(max(version), 0) FROM campaign_schema"),
                                          PQclear);
        if (PQresultStatus(version.get()) != PGRES_TUPLES_OK)
            return CResult::Fail(EResult_Code::WriteFailed,
                                 QStringLiteral("the database refused a statement: %1").arg(ConnectionError(c.conn)));
        const int had = QByteArray(PQgetvalue(version.get(), 0, 0)).toInt();
        if (had < 2) {
            for (const char *statement :
                 {"DROP INDEX IF EXISTS campaign_rows_by_state",
                  "ALTER TABLE campaign_rows DROP CONSTRAINT IF EXISTS campaign_rows_campaign_row_index_key",
                  "ALTER TABLE campaign_rows DROP CONSTRAINT IF EXISTS campaign_rows_campaign_fkey"}) {
                if (r.ok())
                    r = ExecOn(c, statement, {}).result;
            }
        }
        // Version 3: the indexes on when a row was handed out and finished instead of
        // on its state (see the table); rows put back before then kept their claim
        // time, and a failed row tried again its finishing time.
        if (had < 3) {
            for (const char *statement :
                 {"UPDATE campaign_rows SET claimed = NULL WHERE state = 'waiting' AND claimed IS NOT NULL",
                  "UPDATE campaign_rows SET finished = NULL WHERE state IN ('claimed', 'committing') AND finished IS NOT NULL",
                  "DROP INDEX IF EXISTS campaign_rows_waiting", "DROP INDEX IF EXISTS campaign_rows_by_owner",
                  "ALTER TABLE campaign_rows DROP CONSTRAINT IF EXISTS campaign_rows_state_check",
                  "DELETE FROM campaign_schema", "INSERT INTO campaign_schema (version) VALUES (3)"}) {
                if (r.ok())
                    r = ExecOn(c, statement, {}).result;
            }
        }
        return r;
    });
}

CResult_Of<qint64> CCampaign_Store::CreateCampaign(const QString &name, const QString &message,
                                                   const QByteArray &options,
                                                   const std::vector<CCampaign_Row_Input> &rows)
{
    qint64 id = 0;
    const CResult created = InTransaction([&](CConnection &c) -> CResult {
        const auto existing = ExecOn(c, "SELECT 1 FROM campaigns WHERE name = $1", {name.toUtf8()});
        if (!existing.ok())
            return existing.result;
        if (existing.value.Rows() > 0)
            return CResult::Fail(EResult_Code::WriteFailed, QStringLiteral("a campaign named %1 exists already").arg(name));
        const auto inserted = ExecOn(c, "INSERT INTO campaigns (name, message, options) VALUES ($1, $2, $3::jsonb) RETURNING id",
                                     {name.toUtf8(), message.toUtf8(), options});
        if (!inserted.ok())
            return inserted.result;
        id = inserted.value.Number(0, 0);
        return CopyRows(c, id, message, rows);
    });
    if (!created.ok())
        return created;
    return id;
}

CResult CCampaign_Store::CopyRows(CConnection &connection, qint64 campaign, const QString &message,
                                  const std::vector<CCampaign_Row_Input> &rows)
{
    PGconn *conn_ = connection.conn;
    auto failed = [](const QString &why) {
        return CResult::Fail(EResult_Code::WriteFailed, QStringLiteral("the rows could not be loaded: %1").arg(why));
    };
    std::shared_ptr<PGresult> begun(PQexec(conn_, "COPY campaign_rows (campaign, row_index, number, message) FROM STDIN"),
                                    PQclear);
    if (PQresultStatus(begun.get()) != PGRES_COPY_IN)
        return failed(ConnectionError(conn_));
    const QByteArray id = QByteArray::number(campaign);
    QByteArray chunk;
    bool ok = true;
    for (size_t i = 0; i < rows.size() && ok; ++i) {
        const CCampaign_Row_Input &row = rows[i];
        chunk += id + '\t' + QByteArray::number(qint64(i)) + '\t' + CopyField(row.number, false) + '\t' +
                 CopyField(row.message == message ? QString() : row.message, true) + '\n';
        if (chunk.size() > (1 << 16) || i + 1 == rows.size()) {
            ok = PQputCopyData(conn_, chunk.constData(), int(chunk.size())) == 1;
            chunk.clear();
        }
    }
    QString why = ok ? QString() : ConnectionError(conn_);
    PQputCopyEnd(conn_, ok ? nullptr : "the rows could not be sent");
    std::shared_ptr<PGresult> done(PQgetResult(conn_), PQclear);
    if (ok && PQresultStatus(done.get()) != PGRES_COMMAND_OK) {
        ok = false;
        why = QString::fromUtf8(PQresultErrorMessage(done.get())).trimmed();
    }
    while (PGresult *more = PQgetResult(conn_))
        PQclear(more);
    return ok ? CResult() : failed(why);
}

CResult_Of<std::optional<CCampaign_Info>> CCampaign_Store::Find(const QString &name)
{
    const auto found = Exec("SELECT id, name, message, options::text, state,"
                            " (extract(epoch FROM created) * 1000)::bigint FROM campaigns WHERE name = $1",
                            {name.toUtf8()});
    if (!found.ok())
        return found.result;
    if (found.value.Rows() == 0)
        return std::optional<CCampaign_Info>();
    const CQuery &q = found.value;
    CCampaign_Info info;
    info.id = q.Number(0, 0);
    info.name = q.Text(0, 1);
    info.message = q.Text(0, 2);
    info.options = q.Text(0, 3).toUtf8();
    info.state = q.Text(0, 4) == u"stopped" ? ECampaign_State::Stopped : ECampaign_State::Running;
    info.createdMs = q.Number(0, 5);
    return std::optional<CCampaign_Info>(info);
}

CResult_Of<std::vector<CCampaign_Summary>> CCampaign_Store::List()
{
    const auto listed = Exec("SELECT c.id, c.name, c.state, (extract(epoch FROM c.created) * 1000)::bigint, r.state, count(r.id)"
                             " FROM campaigns c LEFT JOIN campaign_rows r ON r.campaign = c.id"
                             " GROUP BY c.id, c.name, c.state, c.created, r.state ORDER BY c.created, c.id",
                             {});
    if (!listed.ok())
        return listed.result;
    std::vector<CCampaign_Summary> out;
    const CQuery &q = listed.value;
    for (int i = 0; i < q.Rows(); ++i) {
        if (out.empty() || out.back().info.id != q.Number(i, 0)) {
            CCampaign_Summary summary;
            summary.info.id = q.Number(i, 0);
            summary.info.name = q.Text(i, 1);
            summary.info.state = q.Text(i, 2) == u"stopped" ? ECampaign_State::Stopped : ECampaign_State::Running;
            summary.info.createdMs = q.Number(i, 3);
            out.push_back(summary);
        }
        if (const auto state = CampaignRowStateFromKey(q.Text(i, 4)))
            out.back().counts.Of(*state) += q.Number(i, 5);
    }
    return out;
}

CResult CCampaign_Store::SetState(qint64 campaign, ECampaign_State state)
{
    return ExecOk("UPDATE campaigns SET state = $2 WHERE id = $1",
                  {QByteArray::number(campaign), CampaignStateKey(state).toUtf8()});
}

CResult_Of<CCampaign_Status> CCampaign_Store::Status(qint64 campaign)
{
    CCampaign_Status status;
    const auto info = Exec("SELECT name, message, options::text, state, (extract(epoch FROM created) * 1000)::bigint"
                           " FROM campaigns WHERE id = $1",
                           {QByteArray::number(campaign)});
    if (!info.ok())
        return info.result;
    if (info.value.Rows() == 0)
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("no such campaign"));
    status.info.id = campaign;
    status.info.name = info.value.Text(0, 0);
    status.info.message = info.value.Text(0, 1);
    status.info.options = info.value.Text(0, 2).toUtf8();
    status.info.state = info.value.Text(0, 3) == u"stopped" ? ECampaign_State::Stopped : ECampaign_State::Running;
    status.info.createdMs = info.value.Number(0, 4);
    const QByteArray id = QByteArray::number(campaign);
    const auto shares = Exec("SELECT COALESCE(owner, ''), COALESCE(device, 0), state, count(*) FROM campaign_rows"
                             " WHERE campaign = $1 GROUP BY 1, 2, 3 ORDER BY 1, 2",
                             {id});
    if (!shares.ok())
        return shares.result;
    const CQuery &q = shares.value;
    for (int i = 0; i < q.Rows(); ++i) {
        const auto state = CampaignRowStateFromKey(q.Text(i, 2));
        if (!state)
            continue;
        const QString owner = q.Text(i, 0);
        const int device = int(q.Number(i, 1));
        const qint64 n = q.Number(i, 3);
        status.counts.Of(*state) += n;
        if (owner.isEmpty())
            continue; // never claimed
        if (status.owners.empty() || status.owners.back().owner != owner)
            status.owners.push_back({owner, 0, {}});
        status.owners.back().counts.Of(*state) += n;
        if (device == 0)
            continue; // not tried yet
        if (status.devices.empty() || status.devices.back().owner != owner || status.devices.back().device != device)
            status.devices.push_back({owner, device, {}});
        status.devices.back().counts.Of(*state) += n;
    }
    const auto workers = Exec("SELECT owner, note, (extract(epoch FROM now() - seen) * 1000)::bigint, lease_seconds"
                              " FROM campaign_workers WHERE campaign = $1 ORDER BY owner",
                              {id});
    if (!workers.ok())
        return workers.result;
    for (int i = 0; i < workers.value.Rows(); ++i)
        status.workers.push_back({workers.value.Text(i, 0), workers.value.Text(i, 1), workers.value.Number(i, 2),
                                  int(workers.value.Number(i, 3))});
    // The rate of the last five minutes (or since the first attempt, when sooner).
    const auto rate = Exec("SELECT count(*) FILTER (WHERE finished > now() - interval '5 minutes'"
                           "  AND state IN ('sent', 'failed', 'unconfirmed')),"
                           " (extract(epoch FROM now() - GREATEST(min(committing), now() - interval '5 minutes')) * 1000)::bigint"
                           " FROM campaign_rows WHERE campaign = $1",
                           {id});
    if (!rate.ok())
        return rate.result;
    const qint64 recent = rate.value.Number(0, 0);
    const qint64 spanMs = rate.value.IsNull(0, 1) ? 0 : rate.value.Number(0, 1);
    if (recent > 0 && spanMs > 0) {
        status.ratePerMinute = double(recent) * 60000.0 / double(spanMs);
        const qint64 left = status.counts.Of(ECampaign_Row_State::Waiting) +
                            status.counts.Of(ECampaign_Row_State::Claimed) +
                            status.counts.Of(ECampaign_Row_State::Committing);
        status.etaMs = qint64(double(left) / status.ratePerMinute * 60000.0);
    }
    return status;
}

CResult CCampaign_Store::Heartbeat(qint64 campaign, const QString &owner, int leaseSeconds, const QString &note)
{
    return ExecOk("INSERT INTO campaign_workers (campaign, owner, lease_seconds, note) VALUES ($1, $2, $3::int, $4)"
                  " ON CONFLICT (campaign, owner) DO UPDATE SET lease_seconds = EXCLUDED.lease_seconds,"
                  " note = EXCLUDED.note, seen = now()",
                  {QByteArray::number(campaign), owner.toUtf8(), QByteArray::number(leaseSeconds), note.toUtf8()});
}

CResult_Of<int> CCampaign_Store::AddExclusions(const QStringList &numbers)
{
    if (numbers.isEmpty())
        return 0;
    // One statement for the whole list: a PC's Opt-out list is shared at every start.
    QByteArray array = "{";
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        QByteArray element = numbers[i].toUtf8();
        element.replace('\\', "\\\\").replace('"', "\\\"");
        array += (i ? ",\"" : "\"") + element + '"';
    }
    array += '}';
    const auto inserted = Exec("INSERT INTO campaign_exclusions (number) SELECT DISTINCT unnest($1::text[])"
                               " ON CONFLICT DO NOTHING",
                               {array});
    if (!inserted.ok())
        return inserted.result;
    return int(inserted.value.Affected());
}

CResult_Of<CLease_Sweep> CCampaign_Store::SweepLeases(qint64 campaign)
{
    const auto swept = Exec(kSweep, {QByteArray::number(campaign)});
    if (!swept.ok())
        return swept.result;
    CLease_Sweep sweep;
    for (int i = 0; i < swept.value.Rows(); ++i) {
        if (swept.value.Text(i, 0) == u"waiting")
            ++sweep.returned;
        else
            ++sweep.unconfirmed;
    }
    return sweep;
}

CResult_Of<CCampaign_Claim> CCampaign_Store::Claim(qint64 campaign, const QString &owner, int limit, int leaseSeconds)
{
    const QByteArray id = QByteArray::number(campaign);
    const QByteArray holder = owner.toUtf8();
    const QByteArray lease = QByteArray::number(leaseSeconds);
    const int from = int(QRandomGenerator::global()->bounded(kClaimParts));
    CCampaign_Claim claim;
    // The parts from this claim's own on, then, when they held too few, the ones
    // before it: a claim comes back short only when no part has more to give.
    for (const auto &[first, end] : {std::pair{from, kClaimParts}, std::pair{0, from}}) {
        const int wanted = limit - int(claim.rows.size()) - claim.excluded;
        if (wanted <= 0 || first == end)
            continue;
        const auto claimed = Exec(ClaimStatement(wanted).constData(),
                                  {id, holder, lease, QByteArray::number(first), QByteArray::number(end)});
        if (!claimed.ok()) {
            if (claim.rows.empty() && claim.excluded == 0)
                return claimed.result;
            break; // what the first part gave is this worker's
        }
        const CQuery &q = claimed.value;
        for (int i = 0; i < q.Rows(); ++i) {
            if (q.Text(i, 4) != u"claimed") {
                ++claim.excluded;
                continue;
            }
            claim.rows.push_back({q.Number(i, 0), q.Number(i, 1), q.Text(i, 2), q.Text(i, 3)});
        }
    }
    std::sort(claim.rows.begin(), claim.rows.end(),
              [](const CClaimed_Row &a, const CClaimed_Row &b) { return a.index < b.index; });
    return claim;
}

CResult_Of<ECampaign_State> CCampaign_Store::RenewLease(qint64 campaign, const QString &owner, int leaseSeconds)
{
    const auto renewed = Exec(kRenew, {QByteArray::number(campaign), owner.toUtf8(), QByteArray::number(leaseSeconds)});
    if (!renewed.ok())
        return renewed.result;
    if (renewed.value.Rows() == 0)
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("the campaign was deleted"));
    return renewed.value.Text(0, 0) == u"stopped" ? ECampaign_State::Stopped : ECampaign_State::Running;
}

CResult CCampaign_Store::MarkCommitting(qint64 rowId, const QString &owner, int device)
{
    const auto marked = Exec(kCommitting, {QByteArray::number(rowId), owner.toUtf8(), QByteArray::number(device)});
    if (!marked.ok())
        return marked.result;
    if (marked.value.Affected() != 1)
        return CResult::Fail(EResult_Code::WriteFailed,
                             QStringLiteral("row %1 is no longer held by this PC (its lease ran out)").arg(rowId));
    return {};
}

CResult CCampaign_Store::RecordOutcome(qint64 rowId, const QString &owner, ECampaign_Row_State state, int device,
                                       const QString &result)
{
    if (state == ECampaign_Row_State::Claimed) {
        return ExecOk("UPDATE campaign_rows SET state = 'claimed', result = $3, committing = NULL"
                      " WHERE id = $1 AND owner = $2 AND state = 'committing'",
                      {QByteArray::number(rowId), owner.toUtf8(), result.toUtf8()});
    }
    const auto recorded = Exec(kOutcome, {QByteArray::number(rowId), owner.toUtf8(), CampaignRowStateKey(state).toUtf8(),
                                          QByteArray::number(device), result.toUtf8()});
    if (!recorded.ok())
        return recorded.result;
    if (recorded.value.Affected() != 1)
        Trace(QStringLiteral("campaign row %1: its outcome found the row in other hands").arg(rowId));
    return {};
}

CResult CCampaign_Store::Release(const std::vector<qint64> &rowIds, const QString &owner, ECampaign_Row_State state)
{
    if (rowIds.empty())
        return {};
    QByteArray ids = "{";
    for (size_t i = 0; i < rowIds.size(); ++i)
        ids += (i ? "," : "") + QByteArray::number(rowIds[i]);
    ids += '}';
    if (state == ECampaign_Row_State::Excluded)
        return ExecOk("UPDATE campaign_rows SET state = 'excluded', result = 'Excluded', finished = now(), lease_until = NULL"
                      " WHERE id = ANY($1::bigint[]) AND owner = $2 AND state = 'claimed'",
                      {ids, owner.toUtf8()});
    // A release lost with the server's crash leaves the rows claimed until their
    // lease runs out: it need not wait for the disk.
    return ExecOk("UPDATE campaign_rows SET state = 'waiting', lease_until = NULL, claimed = NULL"
                  " WHERE id = ANY($1::bigint[]) AND owner = $2 AND state = 'claimed'"
                  " AND (SELECT set_config('synchronous_commit', 'off', true)) IS NOT NULL",
                  {ids, owner.toUtf8()});
}

CResult_Of<qint64> CCampaign_Store::RowsInPlay(qint64 campaign)
{
    const auto counted = Exec("SELECT count(*) FROM campaign_rows WHERE campaign = $1 AND state IN ('waiting', 'claimed')",
                              {QByteArray::number(campaign)});
    if (!counted.ok())
        return counted.result;
    return counted.value.Number(0, 0);
}

CResult_Of<std::vector<CCampaign_Row_Record>> CCampaign_Store::Rows(qint64 campaign)
{
    const auto rows = Exec("SELECT row_index, number, state, COALESCE(owner, ''), COALESCE(device, 0), attempts, result"
                           " FROM campaign_rows WHERE campaign = $1 ORDER BY row_index",
                           {QByteArray::number(campaign)});
    if (!rows.ok())
        return rows.result;
    std::vector<CCampaign_Row_Record> out;
    const CQuery &q = rows.value;
    out.reserve(size_t(q.Rows()));
    for (int i = 0; i < q.Rows(); ++i) {
        CCampaign_Row_Record row;
        row.index = q.Number(i, 0);
        row.number = q.Text(i, 1);
        row.state = CampaignRowStateFromKey(q.Text(i, 2)).value_or(ECampaign_Row_State::Waiting);
        row.owner = q.Text(i, 3);
        row.device = int(q.Number(i, 4));
        row.attempts = int(q.Number(i, 5));
        row.result = q.Text(i, 6);
        out.push_back(row);
    }
    return out;
}

CResult CCampaign_Store::InTransaction(const std::function<CResult(CConnection &)> &body)
{
    std::unique_lock<std::mutex> held;
    CConnection &connection = Acquire(held);
    if (const CResult connected = EnsureConnected(connection); !connected.ok())
        return connected;
    if (const auto begun = ExecOn(connection, "BEGIN", {}); !begun.ok())
        return begun.result;
    const CResult done = body(connection);
    if (!done.ok()) {
        ExecOn(connection, "ROLLBACK", {});
        return done;
    }
    return ExecOn(connection, "COMMIT", {}).result;
}
