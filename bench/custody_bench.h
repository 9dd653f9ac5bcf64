#pragma once
// What the custody benchmarks of both backends share: the magnetic line of a check
// and the remittance window over the host's queries.

#include "custody/custody.h"
#include "platform/data/dataset.h"
#include "suite/custody_windows.h"

#include <QDateTime>
#include <QString>

namespace custody_bench {

// Module 10 as the magnetic line's check digits use it (weights 2, 1, 2, ... from the right).
inline int mod10(const QString &d)
{
    int sum = 0;
    bool twice = true;
    for (qsizetype i = d.size() - 1; i >= 0; --i, twice = !twice) {
        const int p = (d[i].unicode() - '0') * (twice ? 2 : 1);
        sum += p / 10 + p % 10;
    }
    return (10 - sum % 10) % 10;
}

// A sound magnetic line (its three check digits right), as a batch the clerk sends.
inline QString cmc7For(int n)
{
    auto num = [](int v, int w) { return QStringLiteral("%1").arg(v, w, 10, QChar('0')); };
    const QString c1 = QStringLiteral("341") + num(1000 + n % 9000, 4);
    const QString c2 = QStringLiteral("018") + num(n % 1000000, 6) + QStringLiteral("5");
    const QString c3 = num(n, 10);
    return c1 + num(mod10(c2), 1) + c2 + num(mod10(c1), 1) + c3 + num(mod10(c3), 1);
}

// A return file of agency 123, account 12345678: header, one detail line per
// check 1..checks naming its item (every tenth with a blank item, matched by its
// magnetic line), a trailer.
inline QByteArray returnFile(int checks)
{
    QByteArray out;
    QByteArray h(250, ' ');
    h.replace(47, 4, "0123");
    h.replace(55, 10, "0012345678");
    h.replace(77, 5, "COMPE");
    out += h + "\r\n";
    for (int n = 1; n <= checks; ++n) {
        const QByteArray m = cmc7For(n).toLatin1();
        QByteArray l(250, ' ');
        l.replace(0, 3, m.mid(8, 3));
        l.replace(3, 3, m.mid(0, 3));
        l.replace(6, 4, m.mid(3, 4));
        l.replace(10, 1, m.mid(7, 1));
        l.replace(11, 12, "00" + m.mid(19, 10));
        l.replace(23, 1, m.mid(18, 1));
        l.replace(24, 6, m.mid(11, 6));
        l.replace(30, 1, m.mid(29, 1));
        l.replace(50, 1, m.mid(17, 1));
        if (n % 10 != 0)
            l.replace(131, 13, QByteArray::number(n).rightJustified(13, '0'));
        out += l + "\r\n";
    }
    out += QByteArray(47, '9') + QByteArray(203, ' ') + "\r\n";
    return out;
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

}   // namespace custody_bench
