#pragma once

// A PostgreSQL server of its own for a test: a cluster in a temporary folder, reached
// only through a Unix socket in that folder (no TCP). The server refuses to run as
// root, so under root its programs run as the postgres user, who owns the folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

class CPg_Server
{
public:
    CPg_Server() : dir_(QStringLiteral("/tmp/pgtestXXXXXX")) {}
    ~CPg_Server() { Stop(); }
    CPg_Server(const CPg_Server &) = delete;
    CPg_Server &operator=(const CPg_Server &) = delete;

    static QString BinDir() { return QStringLiteral("/usr/lib/postgresql/15/bin"); }
    static bool Available() { return QFile::exists(BinDir() + QStringLiteral("/pg_ctl")); }

    // initdb and start; false with the programs' output in *error.
    bool Start(QString *error)
    {
        if (!dir_.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        if (::geteuid() == 0 && !Run({QStringLiteral("chown"), QStringLiteral("postgres:postgres"), dir_.path()}, error, false))
            return false;
        if (!Run({BinDir() + QStringLiteral("/initdb"), QStringLiteral("-D"), Data(), QStringLiteral("-U"),
                  QStringLiteral("postgres"), QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
                 error))
            return false;
        return Control(QStringLiteral("start"), error);
    }

    // The way a server is restarted by its administrator: every connection is cut.
    bool Restart(QString *error) { return Control(QStringLiteral("restart"), error); }
    bool StopServer(QString *error) { return Control(QStringLiteral("stop"), error); }
    bool StartServer(QString *error) { return Control(QStringLiteral("start"), error); }

    void Stop()
    {
        if (!started_)
            return;
        QString ignored;
        Run({BinDir() + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), Data(), QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
            &ignored);
        started_ = false;
    }

    // One SQL command through psql on the socket (ANALYZE, to give the planner the
    // statistics a server in use has); false with psql's output in *error.
    bool Sql(const QString &command, QString *error)
    {
        return Run({BinDir() + QStringLiteral("/psql"), QStringLiteral("-h"), dir_.path(), QStringLiteral("-U"),
                    QStringLiteral("postgres"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                    QStringLiteral("-c"), command},
                   error);
    }

    // A libpq URL for the test database through the folder's socket.
    QString Url() const { return QStringLiteral("postgresql:///postgres?host=%1&user=postgres").arg(dir_.path()); }
    QString Folder() const { return dir_.path(); }

private:
    QString Data() const { return dir_.path() + QStringLiteral("/data"); }

    bool Control(const QString &action, QString *error)
    {
        const bool ok = Run({BinDir() + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), Data(), QStringLiteral("-l"),
                             dir_.path() + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                             QStringLiteral("60"), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-o"),
                             QStringLiteral("-c listen_addresses='' -k %1").arg(dir_.path()), action},
                            error);
        if (action != u"stop")
            started_ = started_ || ok;
        else if (ok)
            started_ = false;
        return ok;
    }

    bool Run(QStringList command, QString *error, bool asServerUser = true)
    {
        if (asServerUser && ::geteuid() == 0)
            command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"),
                                  QStringLiteral("--")} + command;
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(QDir::tempPath());
        process.start(command.takeFirst(), command);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            *error = QString::fromLocal8Bit(process.readAll()) + process.errorString();
            return false;
        }
        return true;
    }

    QTemporaryDir dir_;
    bool started_ = false;
};
