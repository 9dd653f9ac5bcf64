#pragma once
// A real in-memory database for the custody tests, fuzzing and benchmarks: the
// library's connection ("Data_Base") and the host's ("Kuvra_Host") on one
// session, one Bradesco custody account and two issuers.

#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "tests/support/test_backend.h"
#include "suite/plugin.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>

namespace custody_test {

// Account of the fixture: agency 123 of bank 237, account 12345678-X.
constexpr qlonglong kConta = 1;
constexpr qlonglong kClienteJ = 10;   // CNPJ 12345678000199
constexpr qlonglong kClienteF = 11;   // CPF 12345678901
constexpr qlonglong kClienteJA = 12;   // alphanumeric CNPJ 12ABC34501DE35

// A magnetic line: bank, agency, C2, clearing code, number, type, C1, account, C3.
QString cmc7(const QString &banco, const QString &agencia, QChar c2, const QString &compe, const QString &numero,
             QChar tipo, QChar c1, const QString &conta, QChar c3);
// A distinct valid-looking magnetic line for check n.
QString cmc7For(int n);

// A record of width characters: spaces with the given texts at their positions (from 1).
QByteArray record(std::initializer_list<std::pair<int, QByteArray>> fields, int width = 250);

// Return file lines.
QByteArray retornoHeader(const QByteArray &agencia = "0123", const QByteArray &conta = "0012345678",
                         const QByteArray &compe = "COMPE");
// A detail line for a magnetic line, with the item number at 132-144 (may be blank).
QByteArray retornoDetail(const QString &cmc7, const QByteArray &item);
QByteArray retornoTrailer();

class Db {
public:
    Db();
    // The same fixture on a given session (a database folder the host program uses).
    explicit Db(std::unique_ptr<kdb::Session> s);
    ~Db();

    kdb::Session &s() { return *session; }
    void exec(const QString &sql, const QVariantMap &binds = {});
    QVariant scalar(const QString &sql, const QVariantMap &binds = {});

    qlonglong addCheck(const QString &cmc7, double valor, const QDate &data, const QDate &vencimento,
                       qlonglong cliente = 0);
    qlonglong addBatch(const QString &situacao = QStringLiteral("P"), qlonglong conta = kConta);
    qlonglong addItem(qlonglong lote, qlonglong cheque, qlonglong id = 0);

    // The custody tables as text, to show that nothing changed.
    QString snapshot();

    std::unique_ptr<kdb::Session> session;
    kdata::Database lib;
    kdata::Database host;

private:
    qlonglong next_ = 1000;
};

// The plug-in's custody exports, bound to the library directly.
suite::Plugin directPlugin();

// Writes bytes to a file.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

}   // namespace custody_test
