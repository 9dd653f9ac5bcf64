#pragma once
// The barcode of a payment slip as it is printed: interleaved 2 of 5 over the
// 44 digits, drawn by libzint as rectangles so it stays sharp at any scale.

#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace kuvra {

// The bars of the 44 digits in module units (x from the left, width), as libzint
// lays them out; empty with *erro set when the digits cannot be encoded.
QList<QRectF> BarrasCodigoBoleto(const QString &digitos44, QString *erro = nullptr);

// Draws the bars filling `area` (width scaled to fit, full height). False when
// the digits cannot be encoded.
bool DesenhaCodigoBoleto(QPainter &p, const QRectF &area, const QString &digitos44);

}   // namespace kuvra
