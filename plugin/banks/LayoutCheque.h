#pragma once
// Where each field of a check lands on the check printer's character grid, with
// sample values, and what clashes: two fields on the same cells, a field past
// the form's width or below its lines, a printed field without a position.
// Columns are the printer's: the second and third checks carry their own
// columns on the lines they share with the first.

#include <QDate>
#include <QSizeF>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QPainter;

namespace kuvra {

struct CampoCheque {
    QString campo;   // "Valor", "Extenso 1", ...
    int cheque = 1;   // 1..3
    int linha = 0;   // 1-based; 0 when the field has no position
    int coluna = 0;   // the printer's column, 1-based; 0 when none
    QString texto;
    bool conflito = false;
    int ultimaColuna() const { return coluna + int(texto.size()) - 1; }
};

struct LayoutCheque {
    int linhas = 0;   // QUANTIDADE_LINHAS
    int largura = 0;   // LARGURA, per check
    int cheques = 1;   // QUANTIDADE_CHEQUES, 1..3
    bool oitavos = false;   // IMPRESSAO_OITAVOS: 8 lines per inch instead of 6
    QList<CampoCheque> campos;   // only fields with a position
    QStringList conflitos;

    int linhasPorPolegada() const { return oitavos ? 8 : 6; }
    static constexpr int kColunasPorPolegada = 10;
    int colunasTotais() const { return largura * cheques; }
};

struct AmostraCheque {
    qint64 valorCentavos = 123478;   // "1.234,78"
    QString nominal = QStringLiteral("FORNECEDOR EXEMPLO LTDA");
    QString cidade = QStringLiteral("São Paulo");
    QDate data = QDate::currentDate();
    QDate vencimento = QDate::currentDate().addDays(30);
};

// valor: a column of the bank row by name (null when empty).
LayoutCheque MontaLayoutCheque(const std::function<QVariant(const QString &)> &valor,
                               const AmostraCheque &amostra = AmostraCheque());

// Draws the fields' texts at the real pitch: 10 columns and 6 (or 8) lines per
// inch, line 1 column 1 at the painter's origin. dpiX/dpiY: the device's units per inch.
void DesenhaTextosCheque(QPainter &p, const LayoutCheque &layout, double dpiX, double dpiY);

// Writes a PDF whose page holds the whole form at the real pitch (A4 when it
// fits), or, with umChequePorPagina, one page per check (each check's columns
// from the page's left edge). False with *erro when the file cannot be written.
bool GravaPdfCheque(const LayoutCheque &layout, const QString &caminho, QString *erro = nullptr,
                    bool umChequePorPagina = false);

// The printed size in inches of the whole form, or of one check.
QSizeF TamanhoPolegadas(const LayoutCheque &layout, bool umCheque = false);
// Whether that size fits an A4 sheet, upright or lying.
bool CabeEmA4(const QSizeF &polegadas);

}   // namespace kuvra
