#pragma once

#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/message_box.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>

// Records every message and question, answering from a script (default: OK, Yes).
struct CScripted_Answers
{
    QList<CMessage_Request> asked;
    QList<EMsg_Answer> script;

    void Install()
    {
        CMessage_Box::SetHook([this](const CMessage_Request &r) {
            asked << r;
            if (!script.isEmpty())
                return script.takeFirst();
            return r.buttons == EMsg_Buttons::Ok ? EMsg_Answer::Ok : EMsg_Answer::Yes;
        });
    }
    QStringList Texts() const
    {
        QStringList t;
        for (const auto &r : asked)
            t << r.text;
        return t;
    }
    QString Last() const { return asked.isEmpty() ? QString() : asked.last().text; }
};

// Drives a dialog through `act` and returns its result; waits for a worker the
// dialog started before it closes itself.
template <class D> void RunDialogsWith(std::function<void(D &)> act)
{
    CDialog_Runner::SetRunner([act](QDialog &dialog) {
        auto *typed = dynamic_cast<D *>(&dialog);
        if (!typed)
            return int(QDialog::Rejected);
        QSignalSpy finished(&dialog, &QDialog::finished);
        act(*typed);
        // A dialog that started its worker is disabled until the worker ends.
        if (finished.isEmpty() && !dialog.isEnabled())
            finished.wait(20000);
        return finished.isEmpty() ? int(QDialog::Rejected) : dialog.result();
    });
}

// The first sheet of an .xlsx or .xls file as an independent reader sees it (openpyxl,
// xlrd), one list of cell texts a row. A file the reader refuses gives one row naming
// the failure, so a comparison with the expected rows fails and says why.
inline QList<QStringList> ReadSheetWithPython(const QString &path)
{
    const QString script = QStringLiteral(
        "import sys, json\n"
        "p = sys.argv[1]\n"
        "if p.endswith('.xlsx'):\n"
        "    import openpyxl\n"
        "    ws = openpyxl.load_workbook(p).worksheets[0]\n"
        "    rows = [['' if c is None else str(c) for c in r] for r in ws.iter_rows(values_only=True)]\n"
        "else:\n"
        "    import xlrd\n"
        "    ws = xlrd.open_workbook(p).sheet_by_index(0)\n"
        "    rows = [[str(c) for c in ws.row_values(i)] for i in range(ws.nrows)]\n"
        "print(json.dumps(rows))\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {{QStringLiteral("reader failed: ") + QString::fromUtf8(python.readAllStandardError())}};
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}
