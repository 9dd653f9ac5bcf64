#pragma once
// The test's own way to the server, underneath the session: what another
// program, an administrator or an attacker does to the database.

#include <QString>
#include <QStringList>

#include <libpq-fe.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace servertest {

class Raw {
public:
    explicit Raw(const QString &uri) : c_(PQconnectdb(uri.toUtf8().constData()))
    {
        if (PQstatus(c_) != CONNECTION_OK)
            throw std::runtime_error("no connection to " + uri.toStdString() + ": " + PQerrorMessage(c_));
        PQsetNoticeProcessor(
            c_, [](void *, const char *) {}, nullptr);
    }
    ~Raw() { PQfinish(c_); }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;

    // The first value of the first row ("" when none); throws with the server's text on failure.
    QString must(const QString &sql, const QStringList &params = {})
    {
        QString error;
        const QString v = run(sql, params, &error);
        if (!error.isNull())
            throw std::runtime_error(sql.left(200).toStdString() + " -> " + error.toStdString());
        return v;
    }
    // The server's SQLSTATE and text when it failed, a null string when it ran.
    QString fails(const QString &sql, const QStringList &params = {})
    {
        QString error;
        run(sql, params, &error);
        return error;
    }
    // Sent without waiting for the answer (a statement that will block).
    void send(const QString &sql)
    {
        if (!PQsendQuery(c_, sql.toUtf8().constData()))
            throw std::runtime_error(PQerrorMessage(c_));
    }
    // The answer of what send sent: its error as fails gives it.
    QString wait()
    {
        QString error;
        while (PGresult *r = PQgetResult(c_)) {
            const ExecStatusType st = PQresultStatus(r);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
                error = QString::fromUtf8(PQresultErrorField(r, PG_DIAG_SQLSTATE)) + u' '
                    + QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            PQclear(r);
        }
        return error;
    }
    int pid() { return must(QStringLiteral("SELECT pg_backend_pid()")).toInt(); }

private:
    QString run(const QString &sql, const QStringList &params, QString *error)
    {
        std::vector<QByteArray> bytes;
        std::vector<const char *> ptrs;
        for (const QString &p : params)
            bytes.push_back(p.toUtf8());
        for (const QByteArray &b : bytes)
            ptrs.push_back(b.constData());
        PGresult *r =
            PQexecParams(c_, sql.toUtf8().constData(), int(ptrs.size()), nullptr, ptrs.data(), nullptr, nullptr, 0);
        const ExecStatusType st = PQresultStatus(r);
        QString value;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            *error = QString::fromUtf8(PQresultErrorField(r, PG_DIAG_SQLSTATE)) + u' '
                + QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        else if (st == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
            value = QString::fromUtf8(PQgetvalue(r, 0, 0));
        else if (st == PGRES_TUPLES_OK)
            value = QLatin1String("");
        PQclear(r);
        return value;
    }
    PGconn *c_;
};

}   // namespace servertest
