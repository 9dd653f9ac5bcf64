/*
 * Computes where sample texts fall on a check form, lists the clashes, and draws the result to a
 * painter or a PDF. MontaLayoutCheque reads the bank's columns through a callback, places the
 * fields, then checks each against its own check's limits and finally against the others. The
 * drawing and PDF functions take that finished layout and change nothing in it. Positions stay in
 * 1-based printer columns and lines until DesenhaTextosCheque turns them into device units.
 * Columns run on across the checks, so with a width of 80 the second check covers columns 81 to
 * 160.
 */
#include "banks/LayoutCheque.h"

#include "routines/ValorPorExtenso.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace kuvra {

namespace {

QString Tr(const char *text) { return QCoreApplication::translate("LayoutCheque", text); }

QString nomeDoMes(int m)
{
    static const char *const meses[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                        "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
    // The month must be 1 to 12, as an invalid date would index outside the table.
    return QString::fromUtf8(meses[m - 1]);
}

// Splits the words over two lines: as many whole words as fit on the first.
QPair<QString, QString> divideExtenso(const QString &texto, int cabeNaPrimeira)
{
    const QStringList palavras = texto.split(QLatin1Char(' '));
    QString primeira;
    int i = 0;
    // With room for 12 characters, "mil duzentos e trinta" splits into "mil duzentos" and "e
    // trinta". If even the first word is too long, the first part stays empty and the whole text
    // goes to the second.
    for (; i < palavras.size(); ++i) {
        const QString candidata = primeira.isEmpty() ? palavras[i] : primeira + QLatin1Char(' ') + palavras[i];
        if (candidata.size() > cabeNaPrimeira)
            break;
        primeira = candidata;
    }
    return {primeira, palavras.mid(i).join(QLatin1Char(' '))};
}

QString nomeCheque(const CampoCheque &c) { return Tr("%1 (cheque %2)").arg(c.campo).arg(c.cheque); }

}   // namespace

LayoutCheque MontaLayoutCheque(const std::function<QVariant(const QString &)> &valor, const AmostraCheque &amostra)
{
    auto inteiro = [&](const QString &campo) {
        const QVariant v = valor(campo);
        return v.isNull() ? 0 : v.toInt();
    };
    // Zero counts as empty because positions are 1-based.
    auto vazio = [&](const QString &campo) {
        const QVariant v = valor(campo);
        return v.isNull() || v.toInt() == 0;
    };
    LayoutCheque l;
    l.linhas = inteiro(QStringLiteral("QUANTIDADE_LINHAS"));
    l.largura = inteiro(QStringLiteral("LARGURA"));
    l.oitavos = inteiro(QStringLiteral("IMPRESSAO_OITAVOS")) == 1;
    const int pedidos = inteiro(QStringLiteral("QUANTIDADE_CHEQUES"));
    // An empty or zero count still shows one check, and 5 is cut to 3, the number of column sets
    // the bank row has.
    l.cheques = qBound(1, pedidos, 3);
    if (pedidos > 3)
        l.conflitos << Tr("Quantidade de cheques %1: a visualização mostra os três primeiros.").arg(pedidos);
    if (l.linhas <= 0)
        l.conflitos << Tr("O formulário não tem quantidade de linhas.");
    if (l.largura <= 0)
        l.conflitos << Tr("O formulário não tem largura.");

    const QString extenso = ValorPorExtenso(amostra.valorCentavos);
    const QString ano = inteiro(QStringLiteral("ANO_QUANTIDADE_CASAS")) == 2
        ? amostra.data.toString(QStringLiteral("yy"))
        : amostra.data.toString(QStringLiteral("yyyy"));
    // The text ends in "de" because the year is a field of its own, with its own line and column.
    const QString cidadeData = QStringLiteral("%1, %2 de %3 de")
                                   .arg(amostra.cidade)
                                   .arg(amostra.data.day())
                                   .arg(nomeDoMes(amostra.data.month()));
    const QString valorTexto = ValorEmReais(amostra.valorCentavos);
    // The description is joined to the date as it is, so a space between them has to be part of
    // the stored description.
    const QVariant descVenc = valor(QStringLiteral("DESCRICAO_VENCIMENTO"));
    const QString vencimento = (descVenc.isNull() ? QString() : descVenc.toString())
        + amostra.vencimento.toString(QStringLiteral("dd/MM/yyyy"));

    // Suffixes of the column names for each check. Line names take none, since the checks share
    // their lines.
    static const char *const sufixo[] = {"", "_CHEQUE2", "_CHEQUE3"};
    auto adiciona = [&](const QString &campo, int cheque, const QString &colLinha, const QString &colColuna,
                        const QString &texto) {
        // A field without a position is reported but not added, so the later checks and the
        // drawing can rely on a line and column other than zero.
        if (vazio(colLinha) || vazio(colColuna)) {
            l.conflitos << Tr("%1 (cheque %2) sem posição: linha ou coluna 0 ou vazia.").arg(campo).arg(cheque);
            return;
        }
        CampoCheque c{campo, cheque, inteiro(colLinha), inteiro(colColuna), texto};
        l.campos.append(c);
    };
    for (int k = 1; k <= l.cheques; ++k) {
        const QString s = QString::fromLatin1(sufixo[k - 1]);
        const int fimCheque = k * l.largura;
        adiciona(Tr("Valor"), k, QStringLiteral("LINHA_VALOR"), QStringLiteral("COLUNA_VALOR") + s, valorTexto);
        const int col1 = inteiro(QStringLiteral("COLUNA_EXTENSO1") + s);
        // Room from the field's first column to the end of its check: with width 80 and column 11
        // on the first check, 80 - 11 + 1 = 70 characters. Without a column the full length is
        // used, and adiciona then reports the missing position.
        const auto partes = divideExtenso(extenso, col1 > 0 ? fimCheque - col1 + 1 : int(extenso.size()));
        adiciona(Tr("Extenso 1"), k, QStringLiteral("LINHA_EXTENSO1"), QStringLiteral("COLUNA_EXTENSO1") + s,
                 partes.first);
        adiciona(Tr("Extenso 2"), k, QStringLiteral("LINHA_EXTENSO2"), QStringLiteral("COLUNA_EXTENSO2") + s,
                 partes.second);
        adiciona(Tr("Nominal"), k, QStringLiteral("LINHA_NOMINAL"), QStringLiteral("COLUNA_NOMINAL") + s,
                 amostra.nominal);
        adiciona(Tr("Cidade e data"), k, QStringLiteral("LINHA_DATA"), QStringLiteral("COLUNA_DATA") + s, cidadeData);
        adiciona(Tr("Ano"), k, QStringLiteral("LINHA_ANO"), QStringLiteral("COLUNA_ANO") + s, ano);
    }
    // The due date is printed on the first check only, and only when it has a place.
    if (!vazio(QStringLiteral("LINHA_VENCIMENTO")) || !vazio(QStringLiteral("COLUNA_VENCIMENTO")))
        adiciona(Tr("Vencimento"), 1, QStringLiteral("LINHA_VENCIMENTO"), QStringLiteral("COLUNA_VENCIMENTO"),
                 vencimento);

    for (CampoCheque &c : l.campos) {
        // For the second check at width 80, inicio is 81 and fim is 160.
        const int inicio = (c.cheque - 1) * l.largura + 1;
        const int fim = c.cheque * l.largura;
        // Without a width the range would be empty and each field would be flagged, though the
        // missing width has already been reported once.
        if (l.largura > 0 && (c.coluna < inicio || c.ultimaColuna() > fim)) {
            c.conflito = true;
            l.conflitos << Tr("%1 ocupa as colunas %2 a %3, fora do cheque (colunas %4 a %5).")
                               .arg(nomeCheque(c))
                               .arg(c.coluna)
                               .arg(c.ultimaColuna())
                               .arg(inicio)
                               .arg(fim);
        }
        if (l.linhas > 0 && c.linha > l.linhas) {
            c.conflito = true;
            l.conflitos << Tr("%1 está na linha %2, abaixo das %3 linhas do formulário.")
                               .arg(nomeCheque(c))
                               .arg(c.linha)
                               .arg(l.linhas);
        }
    }
    // Compares each pair once, across checks too, because a long text on one check can run into
    // the columns of the next.
    for (int i = 0; i < l.campos.size(); ++i)
        for (int j = i + 1; j < l.campos.size(); ++j) {
            CampoCheque &a = l.campos[i];
            CampoCheque &b = l.campos[j];
            // An empty text, such as a second line of words that was not needed, occupies no
            // cells.
            if (a.linha != b.linha || a.texto.isEmpty() || b.texto.isEmpty())
                continue;
            // The shared columns run from the later start to the earlier end: 10 to 20 against 18
            // to 30 gives 18 to 20. When the start passes the end, the two do not touch.
            const int de = qMax(a.coluna, b.coluna);
            const int ate = qMin(a.ultimaColuna(), b.ultimaColuna());
            if (de > ate)
                continue;
            a.conflito = b.conflito = true;
            l.conflitos << Tr("%1 e %2 ocupam as mesmas posições: linha %3, colunas %4 a %5.")
                               .arg(nomeCheque(a), nomeCheque(b))
                               .arg(a.linha)
                               .arg(de)
                               .arg(ate);
        }
    return l;
}

void DesenhaTextosCheque(QPainter &p, const LayoutCheque &layout, double dpiX, double dpiY)
{
    // At 720 units per inch a cell is 72 wide and 120 high, or 90 high at 8 lines per inch.
    const double larguraCelula = dpiX / LayoutCheque::kColunasPorPolegada;
    const double alturaLinha = dpiY / layout.linhasPorPolegada();
    QFont fonte(QStringLiteral("Liberation Mono"));
    fonte.setStyleHint(QFont::Monospace);
    // Lower lines get a larger share of their height so the letters stay readable: 84 units of
    // 120, or 76 of 90. The minimum of 1 keeps the size valid on coarse devices.
    fonte.setPixelSize(qMax(1, int(alturaLinha * (layout.oitavos ? 0.85 : 0.7))));
    p.save();
    p.setFont(fonte);
    p.setPen(Qt::black);
    for (const CampoCheque &c : layout.campos)
        for (int i = 0; i < c.texto.size(); ++i) {
            // one character per cell, whatever the font's own advance
            const QRectF celula((c.coluna - 1 + i) * larguraCelula, (c.linha - 1) * alturaLinha, larguraCelula,
                                alturaLinha);
            // Not clipping lets a glyph wider than its cell show whole.
            p.drawText(celula, Qt::AlignCenter | Qt::TextDontClip, QString(c.texto.at(i)));
        }
    p.restore();
}

QSizeF TamanhoPolegadas(const LayoutCheque &layout, bool umCheque)
{
    // A missing width or line count is treated as 1 below, so the page size is never zero.
    const int colunas = umCheque ? layout.largura : layout.colunasTotais();
    return QSizeF(double(qMax(1, colunas)) / LayoutCheque::kColunasPorPolegada,
                  double(qMax(1, layout.linhas)) / layout.linhasPorPolegada());
}

bool CabeEmA4(const QSizeF &pol)
{
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Inch);
    return (pol.width() <= a4.width() && pol.height() <= a4.height())
        || (pol.width() <= a4.height() && pol.height() <= a4.width());
}

bool GravaPdfCheque(const LayoutCheque &layout, const QString &caminho, QString *erro, bool umChequePorPagina)
{
    constexpr int dpi = 720;   // 72 units per column: exact cells
    // Separate pages need a known width: it sets both the shift and the clip, and zero would leave
    // nothing visible.
    const bool porCheque = umChequePorPagina && layout.cheques > 1 && layout.largura > 0;
    const QSizeF pol = TamanhoPolegadas(layout, porCheque);
    const double larguraPol = pol.width(), alturaPol = pol.height();
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Inch);
    QPageSize pagina(QPageSize::A4);
    QPageLayout::Orientation orientacao = QPageLayout::Portrait;
    // Tries upright A4, then lying A4, then a custom page at least as large as A4 each way. Three
    // checks of 80 columns are 24 inches wide and need the custom page.
    if (larguraPol > a4.width() || alturaPol > a4.height()) {
        if (larguraPol <= a4.height() && alturaPol <= a4.width())
            orientacao = QPageLayout::Landscape;
        else
            pagina = QPageSize(QSizeF(qMax(larguraPol, a4.width()), qMax(alturaPol, a4.height())), QPageSize::Inch,
                               QStringLiteral("Formulário de cheque"));
    }
    QPdfWriter pdf(caminho);
    pdf.setResolution(dpi);
    pdf.setTitle(QStringLiteral("Teste de impressão de cheque"));
    // With no margins the painter's origin is the corner of the sheet, so positions are measured
    // from the paper's edge.
    pdf.setPageLayout(QPageLayout(pagina, orientacao, QMarginsF(0, 0, 0, 0)));
    QPainter p;
    if (!p.begin(&pdf)) {
        if (erro)
            *erro = QStringLiteral("Não foi possível gravar \"%1\".").arg(caminho);
        return false;
    }
    if (!porCheque) {
        DesenhaTextosCheque(p, layout, dpi, dpi);
    } else {
        // each check on its own page: its columns moved to the page's left edge
        const double largura = double(layout.largura) * dpi / LayoutCheque::kColunasPorPolegada;
        const double altura = alturaPol * dpi;
        for (int k = 0; k < layout.cheques; ++k) {
            // begin() has already opened the first page.
            if (k > 0)
                pdf.newPage();
            p.save();
            // The clip is set before the shift, so it stays on the page while the texts move.
            // DesenhaTextosCheque draws the fields of all the checks each time, and the clip hides
            // the neighbours.
            p.setClipRect(QRectF(0, 0, largura, altura));
            // At width 80 the second check moves 5760 units left, which brings column 81 to the
            // page's left edge. The restore below undoes the shift before the next page.
            p.translate(-k * largura, 0);
            DesenhaTextosCheque(p, layout, dpi, dpi);
            p.restore();
        }
    }
    p.end();
    if (!QFile::exists(caminho)) {
        if (erro)
            *erro = QStringLiteral("Não foi possível gravar \"%1\".").arg(caminho);
        return false;
    }
    return true;
}

}   // namespace kuvra
