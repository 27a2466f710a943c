// The rows confirmed sent, for the sent-items viewers: one pass over the rows of the
// runs that may hold them, each row with its parts (a left join on the parts' key).
#include "core/runs/sqlite_run_store.h"

#include "core/runs/row_delivery.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// One prepared statement, finalized when it goes out of scope.
class CQuery
{
public:
    CQuery(sqlite3 *db, const char *sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK; }
    ~CQuery() { sqlite3_finalize(stmt_); }
    CQuery(const CQuery &) = delete;
    CQuery &operator=(const CQuery &) = delete;

    bool ok() const { return ok_ && stmt_; }
    void Bind(int i, qint64 v) { sqlite3_bind_int64(stmt_, i, v); }
    void Bind(int i, const QString &v) { sqlite3_bind_text16(stmt_, i, v.utf16(), int(v.size() * 2), SQLITE_TRANSIENT); }
    int Step() { return sqlite3_step(stmt_); }
    void Reset() { sqlite3_reset(stmt_); }
    qint64 Int(int i) const { return sqlite3_column_int64(stmt_, i); }
    bool IsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    QString Text(int i) const
    {
        QString text;
        AssignText(i, text);
        return text;
    }
    // Into a buffer kept between rows: a million rows cost no allocation each.
    void AssignText(int i, QString &text) const
    {
        const void *p = sqlite3_column_text16(stmt_, i);
        const qsizetype units = p ? sqlite3_column_bytes16(stmt_, i) / 2 : 0;
        text.resize(units);
        if (units > 0)
            std::memcpy(text.data(), p, size_t(units) * 2);
    }

private:
    sqlite3_stmt *stmt_ = nullptr;
    bool ok_ = false;
};

EDelivery_State StateOfKey(const QString &key)
{
    for (const EDelivery_State state : {EDelivery_State::Delivered, EDelivery_State::Failed})
        if (key == DeliveryStateKey(state))
            return state;
    return EDelivery_State::Pending;
}

} // namespace

CResult CSqlite_Run_Store::VisitSentRows(qint64 fromMs, qint64 toMs, const CSent_Run_Filter &takeRun,
                                         const std::function<void(const CSent_Row_View &)> &visit)
{
    std::lock_guard guard(mutex_);
    // A run that started after the range or ended before it holds no row of it; one
    // that never recorded its end may hold any.
    CQuery runs(db_, "SELECT id, origin, message, options, devices, resumed_from FROM runs"
                     " WHERE started_ms<=? AND (ended_ms IS NULL OR ended_ms=0 OR ended_ms>=?) ORDER BY id");
    // A part's delivery is the report it stands at; a part without one is pending.
    const QByteArray rowsSql =
        QByteArray("SELECT r.row_index, r.number, r.message, r.finished_ms, p.part, q.state, q.final, q.text"
                   " FROM run_rows r LEFT JOIN run_parts p ON p.run_id=r.run_id AND p.row_index=r.row_index"
                   " LEFT JOIN reports q ON q.id=(")
        + kLatestReportOfPart
        + ") WHERE r.run_id=? AND r.state=? AND r.finished_ms BETWEEN ? AND ? ORDER BY r.row_index, p.part";
    CQuery rows(db_, rowsSql.constData());
    if (!runs.ok() || !rows.ok())
        return Failure(QStringLiteral("read"));
    runs.Bind(1, toMs);
    runs.Bind(2, fromMs);
    struct CTaken
    {
        qint64 id;
        QString message;
    };
    std::vector<CTaken> taken;
    int rc;
    while ((rc = runs.Step()) == SQLITE_ROW) {
        CRun_Definition definition;
        definition.origin = runs.Text(1);
        definition.message = runs.Text(2);
        definition.options = runs.Text(3).toUtf8();
        definition.devices = runs.Text(4).toUtf8();
        definition.resumedFrom = runs.IsNull(5) ? 0 : runs.Int(5);
        if (!takeRun || takeRun(runs.Int(0), definition))
            taken.push_back({runs.Int(0), definition.message});
    }
    if (rc != SQLITE_DONE)
        return Failure(QStringLiteral("read"));

    const QString sent = RowStateKey(ERun_Row_State::Sent);
    QString number, message, state;
    std::vector<CPart_Delivery> parts; // kept between rows with their texts' buffers
    size_t used = 0;
    for (const CTaken &run : taken) {
        rows.Reset();
        rows.Bind(1, run.id);
        rows.Bind(2, sent);
        rows.Bind(3, fromMs);
        rows.Bind(4, toMs);
        CSent_Row_View view;
        view.run = run.id;
        bool pending = false; // a row read, not visited yet
        const auto flush = [&] {
            if (!pending)
                return;
            view.number = number;
            view.delivery.reset();
            if (used > 0)
                view.delivery = DeriveRowDelivery(view.row, std::span<const CPart_Delivery>(parts.data(), used));
            visit(view);
            pending = false;
        };
        while ((rc = rows.Step()) == SQLITE_ROW) {
            const qint64 row = rows.Int(0);
            if (!pending || row != view.row) {
                flush();
                pending = true;
                used = 0;
                view.row = row;
                view.finishedMs = rows.Int(3);
                rows.AssignText(1, number);
                if (rows.IsNull(2)) {
                    view.message = run.message;
                } else {
                    rows.AssignText(2, message);
                    view.message = message;
                }
            }
            if (!rows.IsNull(4)) {
                rows.AssignText(5, state);
                if (used == parts.size())
                    parts.emplace_back();
                CPart_Delivery &part = parts[used++];
                part.state = StateOfKey(state);
                part.final = rows.Int(6) != 0;
                rows.AssignText(7, part.text);
            }
        }
        if (rc != SQLITE_DONE)
            return Failure(QStringLiteral("read"));
        flush();
    }
    return {};
}
