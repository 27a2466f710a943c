#pragma once

#include <QDate>
#include <QString>

// The line one attempt leaves in the sent-items store: U+0007, number, U+000B,
// message, U+0007, date "dd/MM/yyyy", U+000B, status; every line feed of the whole
// text becomes "|AP*|DX/", and CR LF ends the line.
QString SentItemLine(const QString &number, const QString &message, const QString &status,
                     const QDate &date = QDate::currentDate());

// Where a run books its attempts. Called from the run's worker threads, one call at
// a time per sink. False (with a reason) leaves the row unwritten, so the run's
// wrap-up tries it again and reports what is still unwritten.
class CSent_Item_Sink
{
public:
    virtual ~CSent_Item_Sink() = default;
    virtual bool Append(const QString &number, const QString &message, const QString &status,
                        QString *error) = 0;
};

// The store's file: one line appended per call (UTF-16LE, mark on an empty file).
class CSent_Item_File : public CSent_Item_Sink
{
public:
    explicit CSent_Item_File(QString path) : path_(std::move(path)) {}
    bool Append(const QString &number, const QString &message, const QString &status,
                QString *error) override;

private:
    QString path_;
};

// "Save sent message to Templates": each message is added once, when its row's
// first submission is made. The sink checks and appends under the store's lock
// (case-insensitive), so another writer cannot slip a copy in between.
class CTemplate_Sink
{
public:
    virtual ~CTemplate_Sink() = default;
    virtual bool AddIfAbsent(const QString &message, QString *error) = 0;
};
