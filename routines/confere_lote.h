#pragma once
// The check of a custody batch before it goes to the bank: magnetic lines,
// issuers' tax numbers, amounts and dates, and checks already in custody.
// Nothing is stored.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kuvra {

// Module 10 with weights 2, 1, 2, ... from the right, products above 9 adding
// their two digits; -1 for an empty text or one with anything but digits.
int Modulo10(QStringView digitos);

// The two check digits of a CNPJ over its first 12 characters (digits or
// capital letters, each worth its code minus 48); empty when the base is not
// of that shape.
QString DigitosCnpj(QStringView base12);
// The two check digits of a CPF over its first 9 digits; empty when not 9 digits.
QString DigitosCpf(QStringView base9);

// A tax number as typed or imported, without its punctuation (dots, slashes,
// dashes and blanks); letters and digits stay as they are.
QString NormalizaCnpjCpf(const QString &texto);

// What is wrong with a magnetic line on its own; empty when it is sound.
QStringList ProblemasLinhaMagnetica(const QString &linha);
// What is wrong with the tax number of an issuer by TIPO_PESSOA ('J' a
// company, anything else a person); empty when it is sound.
QString ProblemaCnpjCpf(const QString &cgc, const QString &tipoPessoa);

struct ProblemaLote {
    qlonglong item = 0;   // ID_CUSTODIA_CHEQUE_ITEM; 0 for the batch as a whole
    QString emitente;   // the issuer's name, or "Sem emitente"
    QString texto;
};

struct ConferenciaLote {
    qlonglong lote = 0;
    int cheques = 0;
    QList<ProblemaLote> problemas;   // by item, in the order of the checks

    bool semProblemas() const { return problemas.isEmpty(); }
    // "Lote 3: 7 cheques, nenhum problema." / "Lote 5: 6 cheques, 4 problemas em 3 cheques."
    QString resumo() const;
};

// Checks the batch lote as its remittance reads it, on the connection of the
// alias. envio is the date the file goes to the bank (due dates must be after
// it). Database errors propagate; an unknown batch comes back with no checks
// and the problem that it has none.
ConferenciaLote ConfereLoteCustodia(const QString &alias, qlonglong lote, const QDate &envio);

}   // namespace kuvra
