/*
 * Turns the 44 digits into a sorted list of bar rectangles and paints them stretched over a given
 * area. The drawing function gets its bars from the encoding one and treats an empty list as
 * failure.
 */
#include "banks/DesenhoCodigoBarras.h"

#include <QPainter>

#include <zint.h>

#include <algorithm>
#include <memory>

namespace kuvra {

QList<QRectF> BarrasCodigoBoleto(const QString &digitos44, QString *erro)
{
    QList<QRectF> barras;
    auto falha = [&](const QString &texto) {
        if (erro)
            *erro = texto;
        return QList<QRectF>();
    };
    if (digitos44.size() != 44)
        return falha(QStringLiteral("O código de barras precisa de 44 dígitos."));
    // Accepts ASCII digits alone, so toLatin1 below yields one byte per digit.
    for (QChar c : digitos44)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return falha(QStringLiteral("O código de barras só pode ter dígitos."));
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> s(ZBarcode_Create(), ZBarcode_Delete);
    if (!s)
        return falha(QStringLiteral("Sem memória para desenhar o código de barras."));
    s->symbology = BARCODE_C25INTER;
    s->option_2 = 0;   // the slip's digits already carry their check digit
    s->show_hrt = 0;   // the typeable line is printed apart
    s->whitespace_width = 0;
    s->height = 50;
    const QByteArray dados = digitos44.toLatin1();
    const int r = ZBarcode_Encode_and_Buffer_Vector(s.get(), reinterpret_cast<const unsigned char *>(dados.constData()),
                                                    int(dados.size()), 0);
    // Results below ZINT_ERROR are warnings, and the symbol is still usable.
    if (r >= ZINT_ERROR)
        return falha(
            QStringLiteral("O código de barras não pôde ser desenhado: %1").arg(QString::fromLatin1(s->errtxt)));
    // The rectangles belong to the symbol, which is freed on return, so their values are copied
    // out.
    for (const zint_vector_rect *q = s->vector ? s->vector->rectangles : nullptr; q; q = q->next)
        barras.append(QRectF(q->x, q->y, q->width, q->height));
    // DesenhaCodigoBoleto takes the first and last bars as the outer edges, so the order from left
    // to right matters.
    std::sort(barras.begin(), barras.end(), [](const QRectF &a, const QRectF &b) { return a.x() < b.x(); });
    return barras;
}

bool DesenhaCodigoBoleto(QPainter &p, const QRectF &area, const QString &digitos44)
{
    const QList<QRectF> barras = BarrasCodigoBoleto(digitos44);
    if (barras.isEmpty())
        return false;
    // The space before the first bar is removed and the rest scaled: bars spanning 400 units in an
    // area 200 wide are halved.
    const double esquerda = barras.first().left();
    const double largura = barras.last().right() - esquerda;
    const double escala = area.width() / largura;
    p.save();
    // An outline would thicken the bars and narrow the gaps between them.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QRectF &b : barras)
        p.drawRect(QRectF(area.left() + (b.left() - esquerda) * escala, area.top(), b.width() * escala, area.height()));
    p.restore();
    return true;
}

}   // namespace kuvra
