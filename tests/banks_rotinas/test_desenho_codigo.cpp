#include "banks/DesenhoCodigoBarras.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kuvra;

namespace {

// Reads interleaved 2 of 5 back from the bars: start (4 narrow), pairs of digits
// (bars carry the first, spaces the second), stop (wide bar, narrow space, narrow bar).
QString le2de5(const QList<QRectF> &barras)
{
    QList<double> elementos;   // bar, space, bar, space, ...
    for (int i = 0; i < barras.size(); ++i) {
        elementos << barras[i].width();
        if (i + 1 < barras.size())
            elementos << barras[i + 1].left() - barras[i].right();
    }
    const double estreito = elementos.first();
    auto largo = [&](int i) { return elementos[i] > 1.5 * estreito; };
    static const int pesos[5] = {1, 2, 4, 7, 0};
    auto digito = [&](int inicio, int passo) {
        int soma = 0, largos = 0;
        for (int k = 0; k < 5; ++k)
            if (largo(inicio + k * passo)) {
                soma += pesos[k];
                ++largos;
            }
        if (largos != 2)
            return QChar(u'?');
        return QChar(u'0' + (soma == 11 ? 0 : soma));
    };
    QString r;
    for (int i = 4; i + 10 <= elementos.size() - 3; i += 10)
        r += QString(digito(i, 2)) + digito(i + 1, 2);
    return r;
}

}   // namespace

TEST(DesenhoCodigoBoleto, AsBarrasDizemOsMesmosDigitos)
{
    const QString codigo = QStringLiteral("00193373700000001000500940144816060680935031");
    QString erro;
    const QList<QRectF> barras = BarrasCodigoBoleto(codigo, &erro);
    ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
    EXPECT_EQ(barras.size(), 2 + 22 * 5 + 2);   // start, 22 pairs, stop
    EXPECT_EQ(le2de5(barras), codigo);

    QImage img(800, 120, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    EXPECT_TRUE(DesenhaCodigoBoleto(p, QRectF(10, 10, 780, 100), codigo));
    p.end();
    EXPECT_EQ(img.pixelColor(10, 50), QColor(Qt::black));   // the first bar starts at the left edge
    EXPECT_EQ(img.pixelColor(5, 50), QColor(Qt::white));
}

TEST(DesenhoCodigoBoleto, CodigoRuimNaoEDesenhado)
{
    for (const char *texto : {"123", "0019337370000000100050094014481606068093503x"}) {
        QString erro;
        EXPECT_TRUE(BarrasCodigoBoleto(QString::fromLatin1(texto), &erro).isEmpty());
        EXPECT_FALSE(erro.isEmpty());
    }
}
