#pragma once
// What the custody benchmarks of both backends share: the magnetic line of a check
// and the remittance window over the host's queries.

#include "custody/custody.h"
#include "platform/data/dataset.h"
#include "suite/custody_windows.h"

#include <QDateTime>
#include <QString>

namespace custody_bench {

inline QString cmc7For(int n)
{
    auto num = [](int v, int w) { return QStringLiteral("%1").arg(v, w, 10, QChar('0')); };
    return QStringLiteral("341") + num(1000 + n % 9000, 4) + num(n % 10, 1) + QStringLiteral("018") +
           num(n % 1000000, 6) + QStringLiteral("5") + num((n / 10) % 10, 1) + num(n, 10) + num((n / 100) % 10, 1);
}

class Remessa : public kuvra::RemessaCustodiaWindow {
public:
    Remessa(const QString &target, qlonglong lote) : target_(target)
    {
        main_.setDatabaseName(QString::fromLatin1(suite::kHostAlias));
        main_.setSql(QString::fromUtf8(suite::custody_sql::kSqlLotes));
        main_.paramByName(QStringLiteral("SITUACAO")).setAsString(QStringLiteral("P"));
        main_.cachedUpdates = true;
        main_.open();
        main_.edit();
        main_.fieldByName(QStringLiteral("DATA_ENVIO")).setValue(QDateTime(QDate(2024, 1, 15), QTime(13, 45, 9)));
        cheques_.setDatabaseName(QString::fromLatin1(suite::kHostAlias));
        cheques_.setSql(QString::fromUtf8(suite::custody_sql::kSqlChequesLote));
        cheques_.paramByName(QStringLiteral("ID_CUSTODIA_CHEQUE")).setAsFloat(double(lote));
    }
    QString targetFilePath() const override { return target_; }
    kdata::Query *Q_MainTable() override { return &main_; }
    kdata::Query *Q_RemessaChequesCustodia() override { return &cheques_; }

private:
    QString target_;
    kdata::Query main_, cheques_;
};

}  // namespace custody_bench
