/*
 * Keeps the history of sending runs in one SQLite database: each run with its rows, the parts the
 * modem confirmed with their message references, the status reports matched to those parts, and
 * the replies matched to rows. Open opens or creates the file, tunes it and migrates older
 * layouts; every public method then takes mutex_ and works through CStatement, a thin owner of one
 * prepared statement, with writes that must be atomic wrapped in CTransaction. A run is begun by
 * BeginRun, its rows advanced by MarkCommitting and RecordOutcome, and closed by EndRun, while
 * lock_ holds a byte per sending run, so a run stored as running with no holder is read as
 * interrupted and settled once. Reports are matched to parts in batches, and deliveries are read
 * back by joining each part with its latest report.
 */
#include "core/runs/sqlite_run_store.h"

#include "core/runs/row_delivery.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <tuple>
#include <utility>

namespace {

// Version 1: runs and their rows. Version 2: a run resumed or discarded. Version 3:
// the message references of sent parts, the status reports, the replies. Version 4: sent
// parts found by their reference through an index of every part, not only of those
// awaiting a report, so that a report's match changes no index. Version 5: a part's
// delivery is its latest report, kept once (in the reports), so that a report writes
// the report alone; devices and recipients are matched as numbers.
// Raise with every change and migrate in Open.
constexpr int kSchemaVersion = 5;

// Run by Open on every migration, a new file (user_version 0) included: IF NOT EXISTS lets it
// create only what an older layout lacks. run_rows.message is NULL when a row sends the run's own
// message, runs.counts holds the JSON of CountsToJson once the run ends or is settled, and
// list_key is the blob BeginRun computes or inherits.
constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS runs(
    id INTEGER PRIMARY KEY,
    state TEXT NOT NULL,
    started_ms INTEGER NOT NULL,
    ended_ms INTEGER,
    origin TEXT NOT NULL,
    message TEXT NOT NULL,
    options TEXT NOT NULL,
    devices TEXT NOT NULL,
    list_key BLOB NOT NULL,
    row_count INTEGER NOT NULL,
    resumed_from INTEGER,
    counts TEXT,
    resumed_by INTEGER,
    discarded_ms INTEGER
);
CREATE INDEX IF NOT EXISTS runs_by_list ON runs(list_key);
CREATE TABLE IF NOT EXISTS run_rows(
    run_id INTEGER NOT NULL,
    row_index INTEGER NOT NULL,
    number TEXT NOT NULL,
    message TEXT,
    state TEXT NOT NULL,
    port INTEGER NOT NULL DEFAULT 0,
    attempts INTEGER NOT NULL DEFAULT 0,
    result TEXT,
    committing_ms INTEGER,
    finished_ms INTEGER,
    PRIMARY KEY(run_id, row_index)
) WITHOUT ROWID;
-- The keys parts were sent on, by number: an index of small numbers is searched faster
-- than one of texts.
CREATE TABLE IF NOT EXISTS devices(
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE
);
-- What a report is matched by, written once when the modem confirms the part and never
-- changed after: its reports say where it stands. recipient_key is the number "1" and
-- the last nine digits (RecipientMatchKey) when they are ASCII, else their text.
CREATE TABLE IF NOT EXISTS run_parts(
    run_id INTEGER NOT NULL,
    row_index INTEGER NOT NULL,
    part INTEGER NOT NULL,
    device INTEGER NOT NULL,
    mr INTEGER NOT NULL,
    recipient_key INTEGER NOT NULL,
    sent_ms INTEGER NOT NULL,
    PRIMARY KEY(run_id, row_index, part)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS parts_by_reference ON run_parts(device, mr, recipient_key, sent_ms);
-- Every report, in the order it came. A matched one names its part and the time that
-- part was sent: a row sent again replaces its parts under the same keys, and the
-- reports of the parts replaced say nothing about the new ones.
CREATE TABLE IF NOT EXISTS reports(
    id INTEGER PRIMARY KEY,
    device INTEGER NOT NULL,
    mr INTEGER NOT NULL,
    recipient TEXT NOT NULL,
    status INTEGER NOT NULL,
    state TEXT NOT NULL,
    final INTEGER NOT NULL,
    text TEXT NOT NULL,
    sc_ms INTEGER,
    discharge_ms INTEGER,
    received_ms INTEGER NOT NULL,
    run_id INTEGER,
    row_index INTEGER,
    part INTEGER,
    part_sent_ms INTEGER
);
-- A part's reports, its final one first and then the newest: whether it still awaits
-- one (matching), and where it stands (its delivery), read from the index alone.
CREATE INDEX IF NOT EXISTS reports_by_part ON reports(run_id, row_index, part, part_sent_ms, final)
    WHERE run_id IS NOT NULL;
CREATE TABLE IF NOT EXISTS replies(
    id INTEGER PRIMARY KEY,
    device TEXT NOT NULL,
    sender TEXT NOT NULL,
    sent_ms INTEGER,
    received_ms INTEGER NOT NULL,
    text TEXT NOT NULL,
    parts INTEGER NOT NULL,
    complete INTEGER NOT NULL,
    opt_out INTEGER NOT NULL,
    run_id INTEGER,
    row_index INTEGER
);
)sql";

// Wall-clock milliseconds since the epoch, the unit of every *_ms column.
qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// One member per row state, keyed by RowStateKey and zero counts included, so CountsFromJson finds
// every key it looks for.
QJsonObject CountsToJson(const CRun_Counts_By_State &counts)
{
    QJsonObject o;
    for (ERun_Row_State state : kAllRowStates)
        o.insert(RowStateKey(state), counts.Of(state));
    return o;
}

// Any other text, including the null one that Text gives for a missing report column, reads as
// Pending.
EDelivery_State DeliveryStateFromKey(const QString &key)
{
    if (key == u"delivered")
        return EDelivery_State::Delivered;
    if (key == u"failed")
        return EDelivery_State::Failed;
    return EDelivery_State::Pending;
}

// Built once on first use and returned by reference, so RecordReports can bind a state with
// BindStatic without converting it per report; any state other than Delivered or Failed maps to
// the Pending key.
const QByteArray &DeliveryStateUtf8(EDelivery_State state)
{
    static const std::array<QByteArray, 3> keys{DeliveryStateKey(EDelivery_State::Pending).toUtf8(),
                                                DeliveryStateKey(EDelivery_State::Delivered).toUtf8(),
                                                DeliveryStateKey(EDelivery_State::Failed).toUtf8()};
    return keys[state == EDelivery_State::Delivered ? 1 : state == EDelivery_State::Failed ? 2 : 0];
}

// RecipientMatchKey as run_parts.recipient_key stores it, read from the end of the
// number without building a string when its digits are ASCII (as a report's always are).
class CRecipient_Key
{
public:
    // Reads digits from the right, skipping every other character, until nine are taken (scale
    // then reaches 10^9), and adds the leading 1 at the next power of ten. For "+44 7911 123456"
    // the nine are 911123456, giving 1911123456; "0123" gives 10123 and "123" gives 1123, and a
    // number with no digits gives 1. A non-ASCII digit among them makes the key the text of
    // RecipientMatchKey instead, held in text_.
    explicit CRecipient_Key(const QString &number)
    {
        qint64 scale = 1;
        for (qsizetype i = number.size() - 1; i >= 0 && scale < 1'000'000'000; --i) {
            const QChar c = number[i];
            if (!c.isDigit())
                continue;
            if (c.unicode() > 0x7f) {
                text_ = RecipientMatchKey(number).toUtf8();
                return;
            }
            number_ += (c.unicode() - '0') * scale;
            scale *= 10;
        }
        number_ += scale; // the leading 1 keeps the key's length: "0123" is not "123"
    }
    template <typename Statement>
    void BindTo(Statement &statement, int i) const
    {
        // A null text_ marks a numeric key; a text key is bound with BindStatic, so the key must
        // stay alive until the statement's next Step.
        if (text_.isNull())
            statement.Bind(i, number_);
        else
            statement.BindStatic(i, text_);
    }
    // Equal keys side by side: numbers first, then texts.
    friend bool operator<(const CRecipient_Key &a, const CRecipient_Key &b)
    {
        if (a.text_.isNull() != b.text_.isNull())
            return a.text_.isNull();
        return a.text_.isNull() ? a.number_ < b.number_ : a.text_ < b.text_;
    }
    friend bool operator==(const CRecipient_Key &a, const CRecipient_Key &b)
    {
        // Also compares whether text_ is null, since a null and an empty QByteArray compare equal:
        // a numeric key never equals a text key with an empty text.
        return a.number_ == b.number_ && a.text_ == b.text_ && a.text_.isNull() == b.text_.isNull();
    }

private:
    qint64 number_ = 0;
    QByteArray text_;
};

// Missing or non-numeric members, and JSON that does not parse into an object, leave that state's
// count at 0.
CRun_Counts_By_State CountsFromJson(const QByteArray &json)
{
    CRun_Counts_By_State counts;
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    for (ERun_Row_State state : kAllRowStates)
        counts.Of(state) = o.value(RowStateKey(state)).toInteger();
    return counts;
}

} // namespace

// A correlated subquery that names the outer query's run_parts row as p, so it works only when
// spliced into a query over run_parts aliased p, as RowDeliveries does. It picks that sending's
// final report when one exists, else its newest, the highest id breaking ties.
const char CSqlite_Run_Store::kLatestReportOfPart[] =
    "SELECT q.id FROM reports q WHERE q.run_id=p.run_id AND q.row_index=p.row_index AND q.part=p.part"
    " AND q.part_sent_ms=p.sent_ms ORDER BY q.final DESC, q.id DESC LIMIT 1";

// Owns one prepared statement for its lifetime and finalises it on destruction; it cannot be
// copied, so each statement has exactly one owner.
class CSqlite_Run_Store::CStatement
{
public:
    // A failed prepare leaves rc_ other than SQLITE_OK, and ok() false; callers check ok() before
    // binding or stepping.
    CStatement(sqlite3 *db, const char *sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~CStatement() { sqlite3_finalize(stmt_); }
    CStatement(const CStatement &) = delete;
    CStatement &operator=(const CStatement &) = delete;

    bool ok() const { return rc_ == SQLITE_OK && stmt_; }
    void Bind(int i, qint64 v) { sqlite3_bind_int64(stmt_, i, v); }
    void Bind(int i, const QString &v)
    {
        // Bound as UTF-16 with a byte length of twice the QChar count; SQLITE_TRANSIENT makes
        // SQLite copy the text, so v may go away after the call.
        sqlite3_bind_text16(stmt_, i, v.utf16(), int(v.size() * 2), SQLITE_TRANSIENT);
    }
    // blob chooses BLOB storage, which list_key needs, over UTF-8 TEXT; either way SQLite copies
    // the bytes.
    void Bind(int i, const QByteArray &v, bool blob = false)
    {
        if (blob)
            sqlite3_bind_blob(stmt_, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_text(stmt_, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    // UTF-8 text that stays put until the statement is bound again: neither converted
    // nor copied.
    void BindStatic(int i, const char *text, int size) { sqlite3_bind_text(stmt_, i, text, size, SQLITE_STATIC); }
    void BindStatic(int i, const QByteArray &v) { BindStatic(i, v.constData(), int(v.size())); }
    void BindNull(int i) { sqlite3_bind_null(stmt_, i); }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return sqlite3_step(stmt_); }
    // Returns the statement to its start and sets every parameter back to NULL, so a reused
    // statement starts with no bindings and keeps no pointer a BindStatic left.
    void Reset()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    // Ready to run again, its bindings kept (for a statement whose every parameter is
    // bound again before each run).
    void Rewind() { sqlite3_reset(stmt_); }
    qint64 Int(int i) const { return sqlite3_column_int64(stmt_, i); }
    bool IsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    // sqlite3_column_bytes16 counts bytes, halved here into QChars; a NULL column gives a null
    // QString.
    QString Text(int i) const
    {
        const void *p = sqlite3_column_text16(stmt_, i);
        return p ? QString(static_cast<const QChar *>(p), sqlite3_column_bytes16(stmt_, i) / 2) : QString();
    }
    // Reads the column's bytes whatever its type; NULL, and a zero-length blob, give a null
    // QByteArray.
    QByteArray Bytes(int i) const
    {
        const void *p = sqlite3_column_blob(stmt_, i);
        return p ? QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(stmt_, i)) : QByteArray();
    }

private:
    sqlite3_stmt *stmt_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// BEGIN IMMEDIATE (the write lock at once, so a busy store waits here rather than
// failing half-way); rolled back unless committed.
class CSqlite_Run_Store::CTransaction
{
public:
    // Durable by default: the commit is fsynced, as the run's start and end must be.
    explicit CTransaction(CSqlite_Run_Store &store, bool durable = true)
        : store_(store), began(Begin(store, durable))
    {
    }
    // Undoes the work of any early return in the code that opened it: only a transaction that
    // began and was not committed is rolled back.
    ~CTransaction()
    {
        if (began.ok() && !committed_) {
            sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
            store_.deviceIds_.clear(); // a device numbered in it was never stored
        }
    }
    CTransaction(const CTransaction &) = delete;
    CTransaction &operator=(const CTransaction &) = delete;

    // committed_ turns true only when COMMIT succeeds; after a failed COMMIT the destructor still
    // issues ROLLBACK.
    CResult Commit()
    {
        CResult r = store_.Exec("COMMIT");
        committed_ = r.ok();
        return r;
    }

private:
    // The sync level is set before BEGIN, as SQLite does not let synchronous change inside a
    // transaction.
    static CResult Begin(CSqlite_Run_Store &store, bool durable)
    {
        if (CResult r = store.SetSynchronous(durable); !r.ok())
            return r;
        return store.Exec("BEGIN IMMEDIATE");
    }

    CSqlite_Run_Store &store_;
    bool committed_ = false;

public:
    // Declared after store_ and committed_, so it is initialised last; the owner checks it before
    // any write, since a failed BEGIN leaves nothing to commit or roll back.
    const CResult began;
};

// Returns the store only once the file is open, tuned and at kSchemaVersion; every earlier return
// destroys the store, which closes the connection.
CResult_Of<std::unique_ptr<CSqlite_Run_Store>> CSqlite_Run_Store::Open(const QString &path)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // With a handle, sqlite3_errmsg gives the detailed message; without one only the code's
        // generic text is known. sqlite3_close accepts either.
        const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return CResult::Fail(EResult_Code::CannotOpen,
                             QStringLiteral("The run database %1 could not be opened: %2").arg(path, why));
    }
    std::unique_ptr<CSqlite_Run_Store> store(new CSqlite_Run_Store(path, db));
    // Another process (the window and the command line) may be writing: wait for it
    // rather than fail.
    sqlite3_busy_timeout(db, 10000);
    // A page cache and a memory map big enough for the rows of a large run keep its
    // look-ups off the read system call. Pages of 16 KiB (for a new database: an existing
    // one keeps its own) and a checkpoint every 4096 pages of the write-ahead log: a batch
    // of reports that came in no order changes most pages of the reports' index, and each
    // page costs its system calls twice, once into the log and once at the checkpoint, so
    // fewer, larger pages copied back less often cost a fraction of what 4 KiB pages
    // copied back after every batch did.
    for (const char *sql : {"PRAGMA page_size=16384", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                            "PRAGMA foreign_keys=OFF", "PRAGMA cache_size=-65536", "PRAGMA mmap_size=268435456",
                            "PRAGMA wal_autocheckpoint=4096"}) {
        if (CResult r = store->Exec(sql); !r.ok())
            return r;
    }
    CStatement version(db, "PRAGMA user_version");
    if (!version.ok() || version.Step() != SQLITE_ROW)
        return store->Failure(QStringLiteral("opened"));
    // 0 for a new file, else the layout the file was last written in.
    const qint64 found = version.Int(0);
    version.Reset(); // a statement still reading keeps the migration from dropping an index
    // A newer layout is left untouched, as this code cannot know its tables.
    if (found > kSchemaVersion)
        return CResult::Fail(EResult_Code::InvalidFormat,
                             QStringLiteral("The run database %1 was written by a newer version of the program.").arg(path));
    // The migration is one durable transaction: a failure at any step rolls the file back to its
    // old layout, its user_version included.
    if (found < kSchemaVersion) {
        CTransaction migration(*store);
        if (!migration.began.ok())
            return migration.began;
        // Version 1 lacks the two columns version 2 added; the steps below then create the tables
        // it is also missing.
        if (found == 1) {
            for (const char *sql : {"ALTER TABLE runs ADD COLUMN resumed_by INTEGER",
                                    "ALTER TABLE runs ADD COLUMN discarded_ms INTEGER"}) {
                if (CResult r = store->Exec(sql); !r.ok())
                    return r;
            }
        }
        // Parts and reports of the third and fourth layouts are moved into the new
        // tables: devices become numbers, and a report learns which sending of its part
        // it belongs to (the part as it stands, when it was sent before the report came).
        const bool moveReports = found == 3 || found == 4;
        if (moveReports) {
            for (const char *sql : {"DROP INDEX IF EXISTS parts_awaiting_report",
                                    "DROP INDEX IF EXISTS parts_by_reference", "DROP INDEX IF EXISTS reports_by_run",
                                    "ALTER TABLE run_parts RENAME TO run_parts_4",
                                    "ALTER TABLE reports RENAME TO reports_4"}) {
                if (CResult r = store->Exec(sql); !r.ok())
                    return r;
            }
        }
        // For versions 0 to 2 this creates every missing table; for 3 and 4, whose old tables were
        // renamed, it creates the new run_parts and reports and their indexes beside the old ones.
        if (CResult r = store->Exec(kSchema); !r.ok())
            return r;
        if (moveReports) {
            // Devices first, so both copies can join on their number. A stored key with any
            // non-digit stays text; an all-digit one becomes 1 followed by it, the number
            // CRecipient_Key computes, so "911123456" becomes 1911123456. Each report keeps its
            // id, and part_sent_ms is its part's sent_ms when that part was sent no later than the
            // report came, else NULL.
            for (const char *sql :
                 {"INSERT OR IGNORE INTO devices(name) SELECT device FROM run_parts_4 UNION SELECT device FROM reports_4",
                  "INSERT INTO run_parts(run_id, row_index, part, device, mr, recipient_key, sent_ms)"
                  " SELECT p.run_id, p.row_index, p.part, d.id, p.mr, CASE WHEN p.recipient_key GLOB '*[^0-9]*'"
                  " THEN p.recipient_key ELSE CAST('1' || p.recipient_key AS INTEGER) END, p.sent_ms"
                  " FROM run_parts_4 p JOIN devices d ON d.name=p.device",
                  "INSERT INTO reports(id, device, mr, recipient, status, state, final, text, sc_ms, discharge_ms,"
                  " received_ms, run_id, row_index, part, part_sent_ms)"
                  " SELECT r.id, d.id, r.mr, r.recipient, r.status, r.state, r.final, r.text, r.sc_ms, r.discharge_ms,"
                  " r.received_ms, r.run_id, r.row_index, r.part, (SELECT p.sent_ms FROM run_parts_4 p"
                  " WHERE p.run_id=r.run_id AND p.row_index=r.row_index AND p.part=r.part AND p.sent_ms<=r.received_ms)"
                  " FROM reports_4 r JOIN devices d ON d.name=r.device ORDER BY r.id",
                  "DROP TABLE run_parts_4", "DROP TABLE reports_4"}) {
                if (CResult r = store->Exec(sql); !r.ok())
                    return r;
            }
        }
        // Written inside the transaction, so the new layout and its version number commit
        // together.
        if (CResult r = store->Exec("PRAGMA user_version=5"); !r.ok())
            return r;
        if (CResult r = migration.Commit(); !r.ok())
            return r;
    }
    return store;
}

// lock_ lives in a file beside the database, its path with ".lock" added.
CSqlite_Run_Store::CSqlite_Run_Store(QString path, sqlite3 *db)
    : path_(std::move(path)), db_(db), lock_(path_ + QStringLiteral(".lock"))
{
}

// The cached statements are finalised before the connection closes; sqlite3_close_v2 would
// otherwise keep the connection alive until they were.
CSqlite_Run_Store::~CSqlite_Run_Store()
{
    committing_.reset();
    outcome_.reset();
    reportCandidates_.reset();
    reportClosing_.reset();
    reportInsert_.reset();
    sqlite3_close_v2(db_);
}

// Sorts the connection's last error into WriteFailed for full-disk, I/O, read-only and cannot-open
// errors and into ReadFailed for the rest, whatever what says; what only fills the message, as in
// "could not be written".
CResult CSqlite_Run_Store::Failure(const QString &what) const
{
    const int code = sqlite3_errcode(db_);
    const EResult_Code kind = (code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_READONLY
                               || code == SQLITE_CANTOPEN)
                                  ? EResult_Code::WriteFailed
                                  : EResult_Code::ReadFailed;
    return CResult::Fail(kind, QStringLiteral("The run database %1 could not be %2: %3")
                                   .arg(path_, what, QString::fromUtf8(sqlite3_errmsg(db_))));
}

// Runs one or more statements that return no rows, as kSchema holds many; any failure is reported
// as a write failure.
CResult CSqlite_Run_Store::Exec(const char *sql)
{
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return Failure(QStringLiteral("written"));
    return {};
}

CResult CSqlite_Run_Store::SetSynchronous(bool full)
{
    if (synchronousFull_ == full)
        return {};
    CResult r = Exec(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    if (r.ok())
        synchronousFull_ = full;
    return r;
}

// Stores the run and all its rows in one durable transaction and returns the new run id; from the
// commit on, the run is running and holds its lock. A resumed run (resumedFrom above 0) must name
// an existing run that nobody has resumed and that is not still sending, and it takes that run
// over in the same transaction.
CResult_Of<qint64> CSqlite_Run_Store::BeginRun(const CRun_Definition &definition,
                                               const std::vector<CRun_Row_Input> &rows)
{
    std::lock_guard guard(mutex_);
    CTransaction transaction(*this);
    if (!transaction.began.ok())
        return transaction.began;

    // A run that takes up another one stands for the same list: it carries that list's
    // key, so a Send of the list finds the newest unfinished run over it, the rest of a
    // rest included.
    QByteArray listKey;
    if (definition.resumedFrom > 0) {
        if (CResult r = CheckTakeOverLocked(definition.resumedFrom, &listKey); !r.ok())
            return r;
    } else {
        // A new run's key is computed from its rows and its message.
        listKey = RecipientListKey(rows, definition.message);
    }

    CStatement run(db_, "INSERT INTO runs(state, started_ms, origin, message, options, devices, list_key,"
                        " row_count, resumed_from) VALUES(?,?,?,?,?,?,?,?,?)");
    if (!run.ok())
        return Failure(QStringLiteral("written"));
    run.Bind(1, RunStateKey(ERun_State::Running));
    run.Bind(2, NowMs());
    run.Bind(3, definition.origin);
    run.Bind(4, definition.message);
    run.Bind(5, definition.options);
    run.Bind(6, definition.devices);
    run.Bind(7, listKey, true);
    run.Bind(8, qint64(rows.size()));
    if (definition.resumedFrom > 0)
        run.Bind(9, definition.resumedFrom);
    else
        run.BindNull(9);
    if (run.Step() != SQLITE_DONE)
        return Failure(QStringLiteral("written"));
    // The rowid of the runs insert above; being an INTEGER PRIMARY KEY, it is the run id.
    const qint64 id = sqlite3_last_insert_rowid(db_);

    CStatement row(db_, "INSERT INTO run_rows(run_id, row_index, number, message, state) VALUES(?,?,?,?,?)");
    if (!row.ok())
        return Failure(QStringLiteral("written"));
    const QString waiting = RowStateKey(ERun_Row_State::Waiting);
    // Row i is stored with row_index i, so indexes run from 0 to rows.size()-1 in input order.
    for (size_t i = 0; i < rows.size(); ++i) {
        const CRun_Row_Input &input = rows[i];
        row.Bind(1, id);
        row.Bind(2, qint64(i));
        row.Bind(3, input.number);
        // The run's own message is stored once, in runs; a row keeps a message only when it has a
        // different, non-empty one, and Rows puts the run's back in for NULL.
        if (input.message.isEmpty() || input.message == definition.message)
            row.BindNull(4);
        else
            row.Bind(4, input.message);
        // A row may enter the run already in another state, as its input says; the common Waiting
        // key is built once above the loop.
        row.Bind(5, input.state == ERun_Row_State::Waiting ? waiting : RowStateKey(input.state));
        if (row.Step() != SQLITE_DONE)
            return Failure(QStringLiteral("written"));
        row.Reset();
    }
    // Done after the rows exist and inside the transaction, so the previous run is settled and
    // marked resumed only if the new run commits.
    if (definition.resumedFrom > 0) {
        if (CResult r = TakeOverLocked(definition.resumedFrom, id); !r.ok())
            return r;
    }
    // Held before the commit makes the run visible, so no other process ever sees it
    // running without its lock.
    if (!lock_.Hold(id))
        return CResult::Fail(EResult_Code::WriteFailed,
                                      QStringLiteral("The run database's lock file %1.lock could not be taken.")
                                          .arg(path_));
    // A failed commit rolls everything back, so the lock taken for the new id is given up as well.
    if (CResult r = transaction.Commit(); !r.ok()) {
        lock_.Release(id);
        return r;
    }
    return id;
}

// Marks a row as being handed to the modem on port, counting one more attempt and clearing the
// last result. It is committed on its own, outside any transaction, with a full sync, so the mark
// is on disk when this returns; a run or row that does not exist is a write failure.
CResult CSqlite_Run_Store::MarkCommitting(qint64 run, qint64 row, int port)
{
    std::lock_guard guard(mutex_);
    if (CResult r = SetSynchronous(true); !r.ok())
        return r;
    // Prepared once: this runs for every message.
    if (!committing_)
        committing_ = std::make_unique<CStatement>(
            db_, "UPDATE run_rows SET state=?, port=?, attempts=attempts+1, committing_ms=?, result=NULL"
                 " WHERE run_id=? AND row_index=?");
    CStatement &update = *committing_;
    // Reset rather than Rewind: it also returns a statement left mid-run by an earlier failed Step
    // to its start and clears the old bindings.
    update.Reset();
    if (!update.ok())
        return Failure(QStringLiteral("written"));
    update.Bind(1, RowStateKey(ERun_Row_State::Committing));
    update.Bind(2, qint64(port));
    update.Bind(3, NowMs());
    update.Bind(4, run);
    update.Bind(5, row);
    if (update.Step() != SQLITE_DONE)
        return Failure(QStringLiteral("written"));
    // An UPDATE that matches nothing still finishes with SQLITE_DONE, so a wrong run or row index
    // shows only in the change count.
    if (sqlite3_changes(db_) != 1)
        return CResult::Fail(EResult_Code::WriteFailed,
                             QStringLiteral("The run database %1 has no row %2 of run %3.").arg(path_).arg(row).arg(run));
    return {};
}

// Writes a row's outcome with NORMAL sync: in WAL mode such a commit may be lost on power failure
// while the file stays consistent, and a lost outcome leaves the row committing, which closing the
// run turns into unconfirmed.
CResult CSqlite_Run_Store::RecordOutcome(qint64 run, qint64 row, ERun_Row_State state, int port,
                                         const QString &result)
{
    std::lock_guard guard(mutex_);
    if (CResult r = SetSynchronous(false); !r.ok())
        return r;
    return WriteOutcomeLocked(run, row, state, port, result);
}

// Shared by RecordOutcome and EndRun; the caller holds mutex_ and picks the sync level. A port of
// 0 keeps the stored port, so a state can change without losing the port the row went out on: port
// 3 stores 3, port 0 leaves it as it was.
CResult CSqlite_Run_Store::WriteOutcomeLocked(qint64 run, qint64 row, ERun_Row_State state, int port,
                                              const QString &result)
{
    if (!outcome_)
        outcome_ = std::make_unique<CStatement>(
            db_, "UPDATE run_rows SET state=?, port=CASE WHEN ?>0 THEN ? ELSE port END, result=?,"
                 " finished_ms=? WHERE run_id=? AND row_index=?");
    CStatement &update = *outcome_;
    update.Reset();
    if (!update.ok())
        return Failure(QStringLiteral("written"));
    update.Bind(1, RowStateKey(state));
    update.Bind(2, qint64(port));
    update.Bind(3, qint64(port));
    update.Bind(4, result);
    update.Bind(5, NowMs());
    update.Bind(6, run);
    update.Bind(7, row);
    if (update.Step() != SQLITE_DONE)
        return Failure(QStringLiteral("written"));
    return {};
}

// Ends a run in one durable transaction: the screened rows get their states (port 0 and an empty
// result, so their port stays), the rows left open are settled, and the run stores its state, end
// time and final counts. The lock is released only after the commit, so a failed end leaves the
// run held by this process.
CResult CSqlite_Run_Store::EndRun(qint64 run, ERun_State state, const std::vector<CScreened_Row> &screened)
{
    std::lock_guard guard(mutex_);
    CTransaction transaction(*this);
    if (!transaction.began.ok())
        return transaction.began;
    for (const CScreened_Row &row : screened) {
        if (CResult r = WriteOutcomeLocked(run, row.index, row.state, 0, {}); !r.ok())
            return r;
    }
    CResult_Of<CRun_Counts_By_State> counts = CloseRowsLocked(run);
    if (!counts.ok())
        return counts.result;
    CStatement end(db_, "UPDATE runs SET state=?, ended_ms=?, counts=? WHERE id=?");
    if (!end.ok())
        return Failure(QStringLiteral("written"));
    end.Bind(1, RunStateKey(state));
    end.Bind(2, NowMs());
    end.Bind(3, QJsonDocument(CountsToJson(counts.value)).toJson(QJsonDocument::Compact));
    end.Bind(4, run);
    if (end.Step() != SQLITE_DONE)
        return Failure(QStringLiteral("written"));
    if (CResult r = transaction.Commit(); !r.ok())
        return r;
    lock_.Release(run);
    return {};
}

// Turns the run's open rows into final ones and counts all its rows by state, for the caller to
// store with the run. Example: a run of 3 sent, 1 committing and 2 waiting rows counts 3 sent, 1
// unconfirmed and 2 not sent.
CResult_Of<CRun_Counts_By_State> CSqlite_Run_Store::CloseRowsLocked(qint64 run)
{
    // A row still committing when its run ends never got its answer; a row still
    // waiting was never handed to a modem.
    CStatement settle(db_, "UPDATE run_rows SET state=CASE state WHEN ? THEN ? ELSE ? END"
                           " WHERE run_id=? AND state IN (?,?)");
    if (!settle.ok())
        return Failure(QStringLiteral("written"));
    settle.Bind(1, RowStateKey(ERun_Row_State::Committing));
    settle.Bind(2, RowStateKey(ERun_Row_State::Unconfirmed));
    settle.Bind(3, RowStateKey(ERun_Row_State::NotSent));
    settle.Bind(4, run);
    settle.Bind(5, RowStateKey(ERun_Row_State::Committing));
    settle.Bind(6, RowStateKey(ERun_Row_State::Waiting));
    if (settle.Step() != SQLITE_DONE)
        return Failure(QStringLiteral("written"));
    return CountRowsLocked(run);
}

// Settles a run that stopped without EndRun: its rows are closed as EndRun would close them, and
// it becomes interrupted with its counts and an estimated end time. Only a run still stored as
// running is changed, so a second settling changes nothing; summary, when given, receives the
// counts, and the end time only when the update matched.
CResult CSqlite_Run_Store::SettleInterruptedLocked(qint64 run, CRun_Summary *summary)
{
    CResult_Of<CRun_Counts_By_State> closed = CloseRowsLocked(run);
    if (!closed.ok())
        return closed.result;
    // It ended some time after the last thing it recorded; that time is all we know.
    CStatement mark(db_, "UPDATE runs SET state=?, counts=?, ended_ms=max(started_ms, coalesce("
                         "(SELECT max(max(coalesce(committing_ms,0), coalesce(finished_ms,0)))"
                         " FROM run_rows WHERE run_id=runs.id), 0)) WHERE id=? AND state=? RETURNING ended_ms");
    if (!mark.ok())
        return Failure(QStringLiteral("written"));
    mark.Bind(1, RunStateKey(ERun_State::Interrupted));
    mark.Bind(2, QJsonDocument(CountsToJson(closed.value)).toJson(QJsonDocument::Compact));
    mark.Bind(3, run);
    mark.Bind(4, RunStateKey(ERun_State::Running));
    // RETURNING yields a row only when the run matched. A run started at 1000 whose last row
    // committed at 1500 and finished at 1700 ends at 1700; with no row times it ends at its start.
    // The statement is stepped on to SQLITE_DONE so it completes before its result is judged.
    int rc = mark.Step();
    const qint64 endedMs = rc == SQLITE_ROW ? mark.Int(0) : 0;
    while (rc == SQLITE_ROW)
        rc = mark.Step();
    if (rc != SQLITE_DONE)
        return Failure(QStringLiteral("written"));
    if (summary) {
        summary->counts = closed.value;
        if (endedMs > 0)
            summary->endedMs = endedMs;
    }
    return {};
}

// True only when the settling committed; false when another process holds the run's byte, when the
// transaction cannot begin or when any write fails, and every write is then rolled back.
bool CSqlite_Run_Store::SettleOnceLocked(qint64 run, CRun_Summary *summary)
{
    // Holding its byte keeps a second process from settling it at the same time; a
    // store that cannot be written (read-only folder, full disk) just counts instead.
    if (!lock_.Hold(run))
        return false;
    CTransaction transaction(*this);
    const bool settled = transaction.began.ok() && SettleInterruptedLocked(run, summary).ok()
                         && transaction.Commit().ok();
    lock_.Release(run);
    return settled;
}

// Checks, inside the new run's transaction, that previous can be taken over, and hands back its
// list key. An unknown run, a run already resumed and a running run whose lock is held by some
// process each fail; a run stored as running with no holder has lost its process and may be taken.
CResult CSqlite_Run_Store::CheckTakeOverLocked(qint64 previous, QByteArray *listKey)
{
    CStatement select(db_, "SELECT state, resumed_by, list_key FROM runs WHERE id=?");
    if (!select.ok())
        return Failure(QStringLiteral("read"));
    select.Bind(1, previous);
    if (select.Step() != SQLITE_ROW)
        return CResult::Fail(EResult_Code::CannotOpen, QStringLiteral("There is no run %1.").arg(previous));
    if (!select.IsNull(1))
        return CResult::Fail(EResult_Code::InvalidFormat,
                             QStringLiteral("Run %1 was already resumed by run %2.").arg(previous).arg(select.Int(1)));
    if (select.Text(0) == RunStateKey(ERun_State::Running) && lock_.IsHeld(previous))
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("Run %1 is still sending.").arg(previous));
    *listKey = select.Bytes(2);
    return {};
}

// Settles previous and records by as the run that resumed it. The resumed_by IS NULL guard leaves
// an already resumed run unchanged, a case CheckTakeOverLocked has refused in the same
// transaction.
CResult CSqlite_Run_Store::TakeOverLocked(qint64 previous, qint64 by)
{
    // Its process is gone (checked above, under the same write transaction): what it
    // left committing is unconfirmed now, and its waiting rows pass to the new run.
    if (CResult r = SettleInterruptedLocked(previous, nullptr); !r.ok())
        return r;
    CStatement mark(db_, "UPDATE runs SET resumed_by=? WHERE id=? AND resumed_by IS NULL");
    if (!mark.ok())
        return Failure(QStringLiteral("written"));
    mark.Bind(1, by);
    mark.Bind(2, previous);
    if (mark.Step() != SQLITE_DONE)
        return Failure(QStringLiteral("written"));
    return {};
}

// State keys that RowStateFromKey does not know are left out of the counts rather than failing the
// read.
CResult_Of<CRun_Counts_By_State> CSqlite_Run_Store::CountRowsLocked(qint64 run)
{
    CStatement count(db_, "SELECT state, COUNT(*) FROM run_rows WHERE run_id=? GROUP BY state");
    if (!count.ok())
        return Failure(QStringLiteral("read"));
    count.Bind(1, run);
    CRun_Counts_By_State counts;
    int rc;
    while ((rc = count.Step()) == SQLITE_ROW) {
        if (const auto state = RowStateFromKey(count.Text(0)))
            counts.Of(*state) += count.Int(1);
    }
    if (rc != SQLITE_DONE)
        return Failure(QStringLiteral("read"));
    return counts;
}

// Changes only the summary in memory: a run stored as running whose lock no process holds has lost
// its sender. SelectRunsLocked then settles such a run once in the database.
void CSqlite_Run_Store::SettleStateLocked(CRun_Summary &run)
{
    if (run.state == ERun_State::Running && !lock_.IsHeld(run.id))
        run.state = ERun_State::Interrupted;
}

// Reads the runs matching where, which may use up to two parameters: key, when not empty, is bound
// first as a blob, and number, when not negative, after it. Run binds only its id, at 1;
// UnfinishedRunOfList binds its key at 1 and sinceMs at 2. Runs found interrupted are settled on
// the way.
CResult_Of<std::vector<CRun_Summary>> CSqlite_Run_Store::SelectRunsLocked(const char *where,
                                                                          const QByteArray &key,
                                                                          qint64 number)
{
    QByteArray sql = "SELECT id, state, started_ms, ended_ms, origin, message, options, devices, list_key,"
                     " row_count, resumed_from, counts, resumed_by, discarded_ms FROM runs ";
    sql += where;
    std::vector<CRun_Summary> runs;
    // counted[i] tells whether runs[i] had stored counts; a run not yet ended or settled has none.
    std::vector<bool> counted;
    { // the statement ends before any write below
        CStatement select(db_, sql.constData());
        if (!select.ok())
            return Failure(QStringLiteral("read"));
        if (!key.isEmpty())
            select.Bind(1, key, true);
        if (number >= 0)
            select.Bind(key.isEmpty() ? 1 : 2, number);
        int rc;
        while ((rc = select.Step()) == SQLITE_ROW) {
            CRun_Summary run;
            run.id = select.Int(0);
            // An unknown state key reads as running, which SettleStateLocked may then turn into
            // interrupted.
            run.state = RunStateFromKey(select.Text(1)).value_or(ERun_State::Running);
            run.startedMs = select.Int(2);
            run.endedMs = select.IsNull(3) ? 0 : select.Int(3);
            run.definition.origin = select.Text(4);
            run.definition.message = select.Text(5);
            run.definition.options = select.Bytes(6);
            run.definition.devices = select.Bytes(7);
            run.listKey = select.Bytes(8);
            run.rowCount = select.Int(9);
            run.definition.resumedFrom = select.IsNull(10) ? 0 : select.Int(10);
            // Runs not ended yet are counted below, outside this statement.
            counted.push_back(!select.IsNull(11));
            if (counted.back())
                run.counts = CountsFromJson(select.Bytes(11));
            run.resumedBy = select.IsNull(12) ? 0 : select.Int(12);
            run.discardedMs = select.IsNull(13) ? 0 : select.Int(13);
            runs.push_back(std::move(run));
        }
        if (rc != SQLITE_DONE)
            return Failure(QStringLiteral("read"));
    }
    // SettleOnceLocked opens and commits a write transaction here, after the select above has
    // finished.
    for (size_t i = 0; i < runs.size(); ++i) {
        CRun_Summary &run = runs[i];
        SettleStateLocked(run);
        // An interrupted run is settled once, so later listings read its stored counts.
        if (!counted[i] && run.state == ERun_State::Interrupted && SettleOnceLocked(run.id, &run))
            continue;
        // A running run, or one whose settling failed (another process holds it, or the store
        // cannot be written), is counted from its rows on every listing.
        if (!counted[i]) {
            CResult_Of<CRun_Counts_By_State> counts = CountRowsLocked(run.id);
            if (!counts.ok())
                return counts.result;
            run.counts = counts.value;
        }
    }
    return runs;
}

// Every run, newest first.
CResult_Of<std::vector<CRun_Summary>> CSqlite_Run_Store::ListRuns()
{
    std::lock_guard guard(mutex_);
    return SelectRunsLocked("ORDER BY id DESC", {}, -1);
}

// An unknown id fails with CannotOpen rather than giving an empty result.
CResult_Of<CRun_Summary> CSqlite_Run_Store::Run(qint64 id)
{
    std::lock_guard guard(mutex_);
    CResult_Of<std::vector<CRun_Summary>> runs = SelectRunsLocked("WHERE id=?", {}, id);
    if (!runs.ok())
        return runs.result;
    if (runs.value.empty())
        return CResult::Fail(EResult_Code::CannotOpen, QStringLiteral("There is no run %1.").arg(id));
    return std::move(runs.value.front());
}

// Rows of a run in row_index order, which VisitSentRows relies on to walk them beside
// RowDeliveries. The run's message is read first, both to fail on an unknown run and to fill in
// each row stored with a NULL message.
CResult_Of<std::vector<CRun_Row_Record>> CSqlite_Run_Store::Rows(qint64 id)
{
    std::lock_guard guard(mutex_);
    CStatement message(db_, "SELECT message FROM runs WHERE id=?");
    if (!message.ok())
        return Failure(QStringLiteral("read"));
    message.Bind(1, id);
    if (message.Step() != SQLITE_ROW)
        return CResult::Fail(EResult_Code::CannotOpen, QStringLiteral("There is no run %1.").arg(id));
    const QString runMessage = message.Text(0);

    CStatement select(db_, "SELECT row_index, number, message, state, port, attempts, result, committing_ms,"
                           " finished_ms FROM run_rows WHERE run_id=? ORDER BY row_index");
    if (!select.ok())
        return Failure(QStringLiteral("read"));
    select.Bind(1, id);
    std::vector<CRun_Row_Record> rows;
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        CRun_Row_Record row;
        row.index = select.Int(0);
        row.number = select.Text(1);
        row.message = select.IsNull(2) ? runMessage : select.Text(2);
        // An unknown state key reads as Waiting; NULL times read as 0.
        row.state = RowStateFromKey(select.Text(3)).value_or(ERun_Row_State::Waiting);
        row.port = int(select.Int(4));
        row.attempts = int(select.Int(5));
        row.result = select.Text(6);
        row.committingMs = select.IsNull(7) ? 0 : select.Int(7);
        row.finishedMs = select.IsNull(8) ? 0 : select.Int(8);
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        return Failure(QStringLiteral("read"));
    return rows;
}

// The newest run over the same list, started at sinceMs or later, neither resumed nor discarded,
// that stopped or was interrupted with rows not sent: the run a new Send of the list may take up.
// A run still sending is never offered, and interrupted runs are settled while being listed.
CResult_Of<std::optional<CRun_Summary>> CSqlite_Run_Store::UnfinishedRunOfList(const QByteArray &listKey,
                                                                                 qint64 sinceMs)
{
    std::lock_guard guard(mutex_);
    CResult_Of<std::vector<CRun_Summary>> runs =
        SelectRunsLocked("WHERE list_key=? AND started_ms>=? AND resumed_by IS NULL AND discarded_ms IS NULL"
                         " ORDER BY id DESC", listKey, sinceMs);
    if (!runs.ok())
        return runs.result;
    for (CRun_Summary &run : runs.value) {
        if ((run.state == ERun_State::Stopped || run.state == ERun_State::Interrupted)
            && run.counts.NotSentTotal() > 0)
            return std::optional<CRun_Summary>(std::move(run));
    }
    return std::optional<CRun_Summary>();
}

// Only an interrupted run with rows not sent or unconfirmed is offered, and the newest such run
// wins.
CResult_Of<std::optional<CRun_Summary>> CSqlite_Run_Store::InterruptedRunToOffer()
{
    std::lock_guard guard(mutex_);
    // Interrupted runs are stored as running until settled, or as interrupted after.
    CResult_Of<std::vector<CRun_Summary>> runs = SelectRunsLocked(
        "WHERE state IN ('running','interrupted') AND resumed_by IS NULL AND discarded_ms IS NULL"
        " ORDER BY id DESC", {}, -1);
    if (!runs.ok())
        return runs.result;
    for (CRun_Summary &run : runs.value) {
        if (run.state == ERun_State::Interrupted
            && run.counts.NotSentTotal() + run.counts.UnconfirmedTotal() > 0)
            return std::optional<CRun_Summary>(std::move(run));
    }
    return std::optional<CRun_Summary>();
}

// Keeps the first discard time: discarding twice, or an unknown id, changes nothing and still
// succeeds.
CResult CSqlite_Run_Store::DiscardRun(qint64 run)
{
    std::lock_guard guard(mutex_);
    CTransaction transaction(*this);
    if (!transaction.began.ok())
        return transaction.began;
    CStatement mark(db_, "UPDATE runs SET discarded_ms=? WHERE id=? AND discarded_ms IS NULL");
    if (!mark.ok())
        return Failure(QStringLiteral("written"));
    mark.Bind(1, NowMs());
    mark.Bind(2, run);
    if (mark.Step() != SQLITE_DONE)
        return Failure(QStringLiteral("written"));
    return transaction.Commit();
}

// The number of device in the devices table, from deviceIds_ once cached. With add false an
// unknown device gives 0, which is not cached; with add true it is inserted. Both callers add
// inside a transaction, and a rollback clears the cache, so no number of an undone insert stays in
// it.
CResult_Of<qint64> CSqlite_Run_Store::DeviceIdLocked(const QString &device, bool add)
{
    if (const auto known = deviceIds_.constFind(device); known != deviceIds_.cend())
        return known.value();
    CStatement select(db_, "SELECT id FROM devices WHERE name=?");
    if (!select.ok())
        return Failure(QStringLiteral("read"));
    select.Bind(1, device);
    qint64 id = 0;
    const int rc = select.Step();
    if (rc == SQLITE_ROW)
        id = select.Int(0);
    else if (rc != SQLITE_DONE)
        return Failure(QStringLiteral("read"));
    if (id == 0 && add) {
        CStatement insert(db_, "INSERT INTO devices(name) VALUES(?)");
        if (!insert.ok())
            return Failure(QStringLiteral("written"));
        insert.Bind(1, device);
        if (insert.Step() != SQLITE_DONE)
            return Failure(QStringLiteral("written"));
        id = sqlite3_last_insert_rowid(db_);
    }
    if (id > 0)
        deviceIds_.insert(device, id);
    return id;
}

// Records the message references the modem confirmed for a row, one run_parts row per part, in one
// non-durable transaction, deleting the row's earlier parts first. Part numbers are positions in
// references counted from 1, so a part without a reference leaves a gap: references {12, -1, 13}
// store parts 1 and 3.
CResult CSqlite_Run_Store::RecordSentParts(qint64 run, qint64 row, const QString &device, const QString &recipient,
                                           const std::vector<int> &references)
{
    std::lock_guard guard(mutex_);
    if (CResult r = SetSynchronous(false); !r.ok())
        return r;
    CTransaction transaction(*this, false);
    if (!transaction.began.ok())
        return transaction.began;
    // A row sent again (a retry pass) replaces its parts: its new references are the
    // ones the network will report on. The new parts are sent later than the old ones,
    // even within one clock tick, so that the old parts' reports never count for them.
    CStatement last(db_, "SELECT max(sent_ms) FROM run_parts WHERE run_id=? AND row_index=?");
    CStatement clear(db_, "DELETE FROM run_parts WHERE run_id=? AND row_index=?");
    CStatement insert(db_, "INSERT INTO run_parts(run_id, row_index, part, device, mr, recipient_key, sent_ms)"
                           " VALUES(?,?,?,?,?,?,?)");
    if (!last.ok() || !clear.ok() || !insert.ok())
        return Failure(QStringLiteral("written"));
    // Example: if the row's parts were last sent at 5000 and the clock still reads 5000, the new
    // parts are stored at 5001.
    qint64 now = NowMs();
    last.Bind(1, run);
    last.Bind(2, row);
    if (last.Step() != SQLITE_ROW)
        return Failure(QStringLiteral("read"));
    if (!last.IsNull(0))
        now = std::max(now, last.Int(0) + 1);
    last.Reset();
    clear.Bind(1, run);
    clear.Bind(2, row);
    if (clear.Step() != SQLITE_DONE)
        return Failure(QStringLiteral("written"));
    const CResult_Of<qint64> deviceId = DeviceIdLocked(device, true);
    if (!deviceId.ok())
        return deviceId.result;
    // One key serves every part of the row; it stays alive across all the inserts, since a text
    // key is bound without a copy.
    const CRecipient_Key key(recipient);
    for (size_t i = 0; i < references.size(); ++i) {
        if (references[i] < 0)
            continue; // confirmed without a reference: nothing can match it
        insert.Bind(1, run);
        insert.Bind(2, row);
        insert.Bind(3, qint64(i + 1));
        insert.Bind(4, deviceId.value);
        insert.Bind(5, qint64(references[i]));
        key.BindTo(insert, 6);
        insert.Bind(7, now);
        if (insert.Step() != SQLITE_DONE)
            return Failure(QStringLiteral("written"));
        insert.Reset();
    }
    return transaction.Commit();
}

// A batch of one report: the same matching and storing, returning its single record.
CResult_Of<CReport_Record> CSqlite_Run_Store::RecordReport(const CStatus_Report_Input &report)
{
    CResult_Of<std::vector<CReport_Record>> stored = RecordReports({report});
    if (!stored.ok())
        return stored.result;
    return std::move(stored.value.front());
}

// A batch is matched and stored in steps, each walking one index in its own order (the
// parts' index by reference, then the reports' index by part), so that a batch of reports
// that came in no order reads and writes each page of those indexes once, in turn, rather
// than once per report. The result is the one of matching the reports one by one in the
// order they came.
CResult_Of<std::vector<CReport_Record>> CSqlite_Run_Store::RecordReports(const std::vector<CStatus_Report_Input> &reports)
{
    std::lock_guard guard(mutex_);
    // Durable before the modem is told it may forget the reports (AT+CNMA, AT+CMGD).
    CTransaction transaction(*this);
    if (!transaction.began.ok())
        return transaction.began;
    // Each cached statement is prepared on first use, or again when an earlier prepare failed, and
    // kept for later batches.
    const auto prepare = [this](std::unique_ptr<CStatement> &statement, const char *sql) {
        if (!statement || !statement->ok())
            statement = std::make_unique<CStatement>(db_, sql);
        return statement->ok();
    };
    if (!prepare(reportCandidates_, "SELECT run_id, row_index, part, sent_ms FROM run_parts"
                                    " WHERE device=? AND mr=? AND recipient_key=? AND sent_ms>=?"
                                    " ORDER BY sent_ms DESC, run_id DESC, row_index DESC")
        || !prepare(reportClosing_, "SELECT 1 FROM reports WHERE run_id=? AND row_index=? AND part=?"
                                    " AND part_sent_ms=? AND final=1")
        || !prepare(reportInsert_, "INSERT INTO reports(id, device, mr, recipient, status, state, final, text, sc_ms,"
                                   " discharge_ms, received_ms, run_id, row_index, part, part_sent_ms)"
                                   " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"))
        return Failure(QStringLiteral("written"));
    CStatement &candidates = *reportCandidates_;
    CStatement &closing = *reportClosing_;
    CStatement &insert = *reportInsert_;
    // A statement left between steps would hold its read of the database past the commit.
    struct CRewind
    {
        std::array<CStatement *, 3> statements;
        // Runs on every return from here, success or failure, resetting the three statements and
        // clearing bindings that may point into this call's buffers.
        ~CRewind()
        {
            for (CStatement *s : statements)
                s->Reset();
        }
    } rewind{{&candidates, &closing, &insert}};

    // What each report is matched by.
    struct CSought
    {
        qint64 device;
        qint64 mr;
        CRecipient_Key key;
        // The report's index in reports and records, kept through the sort.
        size_t arrival;
    };
    const qint64 now = NowMs();
    // kReportMatchDays in milliseconds, 86,400,000 per day: a report matches only parts sent at
    // most this long before it came.
    const qint64 window = qint64(kReportMatchDays) * 24 * 3600 * 1000;
    std::vector<CReport_Record> records(reports.size());
    std::vector<qint64> deviceOf(reports.size());
    std::vector<CSought> sought;
    sought.reserve(reports.size());
    // Consecutive reports from one device look its number up once; each change of device looks it
    // up, or adds it, again.
    const QString *lastDevice = nullptr;
    qint64 deviceId = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        const CStatus_Report_Input &report = reports[i];
        records[i].report = report;
        // A report without a receive time is taken as received now, before any window is computed
        // from it.
        if (records[i].report.receivedMs <= 0)
            records[i].report.receivedMs = now;
        if (!lastDevice || *lastDevice != report.device) {
            const CResult_Of<qint64> id = DeviceIdLocked(report.device, true);
            if (!id.ok())
                return id.result;
            deviceId = id.value;
            lastDevice = &report.device;
        }
        deviceOf[i] = deviceId;
        sought.push_back({deviceId, qint64(report.reference), CRecipient_Key(report.recipient), i});
    }
    // Reports sought by the same key side by side, in the order they came: only they can
    // take the same part.
    std::stable_sort(sought.begin(), sought.end(), [](const CSought &a, const CSought &b) {
        if (a.device != b.device)
            return a.device < b.device;
        if (a.mr != b.mr)
            return a.mr < b.mr;
        return a.key < b.key;
    });
    const auto sameKey = [](const CSought &a, const CSought &b) {
        return a.device == b.device && a.mr == b.mr && a.key == b.key;
    };

    // The parts sent within the window of each key's oldest report, newest first.
    struct CCandidate
    {
        // One sending of a part, as run_parts stores it.
        qint64 run, row, part, sentMs;
        bool closed; // a final report of this sending of the part is stored or in the batch
    };
    struct CGroup
    {
        size_t first, last;              // its reports in `sought`
        // Its candidates in parts, from firstCandidate up to but not including lastCandidate,
        // newest first as the query ordered them.
        size_t firstCandidate, lastCandidate;
    };
    std::vector<CCandidate> parts;
    std::vector<CGroup> groups;
    // One query per key rather than per report: bounded by the group's oldest receive time, it
    // returns every part any report of the group may take. Example: reports of one key received at
    // 300 and 500 ask for parts sent from 300 minus the window, and the one at 500 later skips
    // those sent before 500 minus the window.
    for (size_t k = 0; k < sought.size();) {
        CGroup group{k, k, parts.size(), 0};
        qint64 oldest = records[sought[k].arrival].report.receivedMs;
        while (group.last < sought.size() && sameKey(sought[k], sought[group.last])) {
            oldest = std::min(oldest, records[sought[group.last].arrival].report.receivedMs);
            ++group.last;
        }
        const CSought &s = sought[k];
        candidates.Bind(1, s.device);
        candidates.Bind(2, s.mr);
        s.key.BindTo(candidates, 3);
        candidates.Bind(4, oldest - window);
        int rc;
        while ((rc = candidates.Step()) == SQLITE_ROW)
            parts.push_back({candidates.Int(0), candidates.Int(1), candidates.Int(2), candidates.Int(3), false});
        // Rewind keeps the bindings, as all four are bound again for the next key; the loop ended
        // on SQLITE_DONE or an error, judged next.
        candidates.Rewind();
        if (rc != SQLITE_DONE)
            return Failure(QStringLiteral("read"));
        group.lastCandidate = parts.size();
        groups.push_back(group);
        k = group.last;
    }

    // Which of them already had their final report, looked up in the order of the reports'
    // index.
    const auto byPart = [](const auto &a, const auto &b) {
        return std::tie(a.run, a.row, a.part, a.sentMs) < std::tie(b.run, b.row, b.part, b.sentMs);
    };
    {
        // Pointers sorted by run, row, part and send time, so the look-ups walk reports_by_part in
        // its own order while the candidates stay in their groups.
        std::vector<CCandidate *> byIndex(parts.size());
        for (size_t c = 0; c < parts.size(); ++c)
            byIndex[c] = &parts[c];
        std::sort(byIndex.begin(), byIndex.end(), [&](const CCandidate *a, const CCandidate *b) { return byPart(*a, *b); });
        for (CCandidate *c : byIndex) {
            closing.Bind(1, c->run);
            closing.Bind(2, c->row);
            closing.Bind(3, c->part);
            closing.Bind(4, c->sentMs);
            const int rc = closing.Step();
            closing.Rewind();
            // SQLITE_ROW means a final report of this sending is already stored, so no report of
            // this batch can take it.
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                return Failure(QStringLiteral("read"));
            c->closed = rc == SQLITE_ROW;
        }
    }

    // Each report, in the order they came, takes the newest part of its key within its
    // window still awaiting a final report; a final report closes that part to the next.
    std::vector<qint64> partSentMs(reports.size(), 0);
    // partSentMs[i] is the send time of the part report i took, 0 when it took none; it is stored
    // as part_sent_ms so that a later sending of the same part is told apart. Example: one key's
    // parts sent at 100 and 200, neither closed: a final report takes the one of 200 and closes
    // it, the next final report takes the one of 100, and a third is stored unmatched.
    for (const CGroup &group : groups) {
        for (size_t k = group.first; k < group.last; ++k) {
            CReport_Record &record = records[sought[k].arrival];
            const qint64 since = record.report.receivedMs - window;
            for (size_t c = group.firstCandidate; c < group.lastCandidate; ++c) {
                CCandidate &part = parts[c];
                if (part.closed || part.sentMs < since)
                    continue;
                record.run = part.run;
                record.row = part.row;
                record.part = int(part.part);
                partSentMs[sought[k].arrival] = part.sentMs;
                // A report that is not final leaves the part open, so later reports of it, its
                // final one included, still find it.
                part.closed = record.report.final;
                break;
            }
        }
    }

    // Stored under the ids they would have had one by one (the next after the largest),
    // so that their ids keep the order they came in; written in the order of the reports'
    // index.
    qint64 firstId = 1;
    {
        // The largest stored id; max gives NULL on an empty table, read as 0, so the first report
        // of a new file gets id 1.
        CStatement last(db_, "SELECT max(id) FROM reports");
        if (!last.ok() || last.Step() != SQLITE_ROW)
            return Failure(QStringLiteral("read"));
        firstId = last.Int(0) + 1;
    }
    std::vector<size_t> order(records.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Ordered by run, row, part and sending, with arrival breaking ties, the order of the reports'
    // index; each report's place is fixed however the sort runs.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const CReport_Record &x = records[a], &y = records[b];
        return std::tie(x.run, x.row, x.part, partSentMs[a], a) < std::tie(y.run, y.row, y.part, partSentMs[b], b);
    });

    // The texts of a batch repeat (one device, a few statuses): each is converted once.
    struct CUtf8_Of_Last
    {
        QString text;
        QByteArray utf8;
        bool set = false;
        // Converts only when the text differs from the last one asked for; the reference returned
        // stays valid until a different text is asked for.
        const QByteArray &Of(const QString &s)
        {
            if (!set || s != text) {
                text = s;
                utf8 = s.toUtf8();
                set = true;
            }
            return utf8;
        }
    } text;
    for (const size_t i : order) {
        CReport_Record &record = records[i];
        const CStatus_Report_Input &report = record.report;
        const QByteArray &textUtf8 = text.Of(report.text);
        // Each report gets its own recipient buffer; BindStatic does not copy it, so it must live
        // until the Step below.
        const QByteArray recipient = report.recipient.toUtf8();
        // The id comes from arrival, not from the write order: reports 0, 1 and 2 after a largest
        // id of 40 get 41, 42 and 43 whichever is written first.
        record.id = firstId + qint64(i);
        insert.Bind(1, record.id);
        insert.Bind(2, deviceOf[i]);
        insert.Bind(3, qint64(report.reference));
        insert.BindStatic(4, recipient);
        insert.Bind(5, qint64(report.status));
        insert.BindStatic(6, DeliveryStateUtf8(report.state));
        insert.Bind(7, qint64(report.final ? 1 : 0));
        insert.BindStatic(8, textUtf8);
        insert.Bind(9, report.serviceCentreMs);
        insert.Bind(10, report.dischargeMs);
        insert.Bind(11, report.receivedMs);
        // An unmatched report stores NULL in all four part columns, which keeps it out of the
        // partial index reports_by_part.
        if (record.run > 0) {
            insert.Bind(12, record.run);
            insert.Bind(13, record.row);
            insert.Bind(14, qint64(record.part));
            insert.Bind(15, partSentMs[i]);
        } else {
            for (int c = 12; c <= 15; ++c)
                insert.BindNull(c);
        }
        const int inserted = insert.Step();
        insert.Rewind();
        if (inserted != SQLITE_DONE)
            return Failure(QStringLiteral("written"));
    }
    if (CResult r = transaction.Commit(); !r.ok())
        return r;
    return records;
}

// Reports of one run when run is above 0, or of all runs otherwise, in the order they were stored,
// with the device number turned back into its name. part_sent_ms is not read back, and NULL run
// columns read as 0.
CResult_Of<std::vector<CReport_Record>> CSqlite_Run_Store::Reports(qint64 run)
{
    std::lock_guard guard(mutex_);
    CStatement select(db_, run > 0 ? "SELECT r.id, d.name, r.mr, r.recipient, r.status, r.state, r.final, r.text,"
                                     " r.sc_ms, r.discharge_ms, r.received_ms, r.run_id, r.row_index, r.part"
                                     " FROM reports r JOIN devices d ON d.id=r.device WHERE r.run_id=? ORDER BY r.id"
                                   : "SELECT r.id, d.name, r.mr, r.recipient, r.status, r.state, r.final, r.text,"
                                     " r.sc_ms, r.discharge_ms, r.received_ms, r.run_id, r.row_index, r.part"
                                     " FROM reports r JOIN devices d ON d.id=r.device ORDER BY r.id");
    if (!select.ok())
        return Failure(QStringLiteral("read"));
    if (run > 0)
        select.Bind(1, run);
    std::vector<CReport_Record> reports;
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        CReport_Record r;
        r.id = select.Int(0);
        r.report.device = select.Text(1);
        r.report.reference = int(select.Int(2));
        r.report.recipient = select.Text(3);
        r.report.status = int(select.Int(4));
        r.report.state = DeliveryStateFromKey(select.Text(5));
        r.report.final = select.Int(6) != 0;
        r.report.text = select.Text(7);
        r.report.serviceCentreMs = select.Int(8);
        r.report.dischargeMs = select.Int(9);
        r.report.receivedMs = select.Int(10);
        r.run = select.IsNull(11) ? 0 : select.Int(11);
        r.row = select.Int(12);
        r.part = int(select.Int(13));
        reports.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE)
        return Failure(QStringLiteral("read"));
    return reports;
}

// One CRow_Delivery per row that has stored parts, in row order: each part is joined with its
// latest report through kLatestReportOfPart, and a row's parts are gathered and passed to
// DeriveRowDelivery when the row changes. A part with no report yet reads as Pending and not
// final, and rows without parts get no entry.
CResult_Of<std::vector<CRow_Delivery>> CSqlite_Run_Store::RowDeliveries(qint64 run)
{
    std::lock_guard guard(mutex_);
    const QByteArray sql = QByteArray("SELECT p.row_index, p.part, r.state, r.final, r.text FROM run_parts p"
                                      " LEFT JOIN reports r ON r.id=(")
                           + kLatestReportOfPart + ") WHERE p.run_id=? ORDER BY p.row_index, p.part";
    CStatement select(db_, sql.constData());
    if (!select.ok())
        return Failure(QStringLiteral("read"));
    select.Bind(1, run);
    std::vector<CRow_Delivery> rows;
    std::vector<CPart_Delivery> parts;
    qint64 current = -1;
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        const qint64 row = select.Int(0);
        // current starts at -1 with parts empty, so the first row only starts a group and emits
        // nothing.
        if (row != current && !parts.empty()) {
            rows.push_back(DeriveRowDelivery(current, parts));
            parts.clear();
        }
        current = row;
        parts.push_back({DeliveryStateFromKey(select.Text(2)), select.Int(3) != 0, select.Text(4)});
    }
    if (rc != SQLITE_DONE)
        return Failure(QStringLiteral("read"));
    // The last row's parts, still gathered when the loop ends.
    if (!parts.empty())
        rows.push_back(DeriveRowDelivery(current, parts));
    return rows;
}

// Stores a reply in one durable transaction, tied to a row when one matches: the newest row in
// state Sent whose number ends in the sender's match key. A sender whose key is shorter than 6
// characters is stored without a row, as the query is never stepped.
CResult_Of<CReply_Record> CSqlite_Run_Store::RecordReply(const CReply_Input &reply)
{
    std::lock_guard guard(mutex_);
    // Durable before the modem may delete it (AT+CMGD) or be told it was taken (AT+CNMA).
    CTransaction transaction(*this);
    if (!transaction.began.ok())
        return transaction.began;
    CReply_Record record;
    record.reply = reply;
    if (record.reply.receivedMs <= 0)
        record.reply.receivedMs = NowMs();
    {
        // The row it answers: the newest row sent to its sender. Replies are few, so a
        // scan of the rows is affordable and keeps every run's start free of an index.
        CStatement match(db_, "SELECT run_id, row_index FROM run_rows WHERE substr(number, -9)=? AND state=?"
                              " ORDER BY run_id DESC, row_index DESC LIMIT 1");
        if (!match.ok())
            return Failure(QStringLiteral("read"));
        const QString key = RecipientMatchKey(reply.sender);
        match.Bind(1, key);
        match.Bind(2, RowStateKey(ERun_Row_State::Sent));
        const int rc = key.size() < 6 ? SQLITE_DONE : match.Step(); // short codes answer no row
        if (rc == SQLITE_ROW) {
            record.run = match.Int(0);
            record.row = match.Int(1);
        } else if (rc != SQLITE_DONE) {
            return Failure(QStringLiteral("read"));
        }
    }
    CStatement insert(db_, "INSERT INTO replies(device, sender, sent_ms, received_ms, text, parts, complete, opt_out,"
                           " run_id, row_index) VALUES(?,?,?,?,?,?,?,?,?,?)");
    if (!insert.ok())
        return Failure(QStringLiteral("written"));
    insert.Bind(1, reply.device);
    insert.Bind(2, reply.sender);
    insert.Bind(3, reply.sentMs);
    insert.Bind(4, record.reply.receivedMs);
    insert.Bind(5, reply.text);
    insert.Bind(6, qint64(reply.parts));
    insert.Bind(7, qint64(reply.complete ? 1 : 0));
    insert.Bind(8, qint64(reply.optOut ? 1 : 0));
    if (record.run > 0) {
        insert.Bind(9, record.run);
        insert.Bind(10, record.row);
    } else {
        insert.BindNull(9);
        insert.BindNull(10);
    }
    if (insert.Step() != SQLITE_DONE)
        return Failure(QStringLiteral("written"));
    record.id = sqlite3_last_insert_rowid(db_);
    if (CResult r = transaction.Commit(); !r.ok())
        return r;
    return record;
}

CResult_Of<std::vector<CReply_Record>> CSqlite_Run_Store::Replies()
{
    std::lock_guard guard(mutex_);
    // All replies, newest received first, with the id breaking ties; NULL run columns read as 0.
    CStatement select(db_, "SELECT id, device, sender, sent_ms, received_ms, text, parts, complete, opt_out, run_id,"
                           " row_index FROM replies ORDER BY received_ms DESC, id DESC");
    if (!select.ok())
        return Failure(QStringLiteral("read"));
    std::vector<CReply_Record> replies;
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        CReply_Record r;
        r.id = select.Int(0);
        r.reply.device = select.Text(1);
        r.reply.sender = select.Text(2);
        r.reply.sentMs = select.Int(3);
        r.reply.receivedMs = select.Int(4);
        r.reply.text = select.Text(5);
        r.reply.parts = int(select.Int(6));
        r.reply.complete = select.Int(7) != 0;
        r.reply.optOut = select.Int(8) != 0;
        r.run = select.IsNull(9) ? 0 : select.Int(9);
        r.row = select.Int(10);
        replies.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE)
        return Failure(QStringLiteral("read"));
    return replies;
}
