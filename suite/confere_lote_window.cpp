/*
 * Shows the result of a batch check in a dialog: the summary, a read-only table with one row per
 * problem, and buttons to print or copy it. With pergunta it also asks whether to send the batch
 * anyway, and Sim ends it as Accepted; without it there is a close button, which ends in Rejected.
 * Printing and copying do not read the table: html and texto build their output from conferencia_.
 */
#include "suite/confere_lote_window.h"

#include "platform/ui/msgbox.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace suite {

namespace {

// Qt makes push buttons in a dialog auto-default, so Enter would press whichever has the focus.
// Turning that off here leaves Enter to the button the constructor makes the default.
QPushButton *button(const QString &caption, QWidget *parent, const char *name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// A problem of the batch as a whole has item 0 and gets a blank column instead of a number.
QString itemText(qlonglong item) { return item ? QString::number(item) : QString(); }

}   // namespace

TF_ConfereLoteCustodia::TF_ConfereLoteCustodia(const kuvra::ConferenciaLote &conferencia, bool pergunta,
                                               QWidget *parent)
    : QDialog(parent), conferencia_(conferencia)
{
    setObjectName(QStringLiteral("F_ConfereLoteCustodia"));
    setWindowTitle(QStringLiteral("Conferência do lote %1").arg(conferencia.lote));
    // Kept in a member so that another way of choosing the printer can take its place. It sets up
    // the printer it is given, and false calls the printing off.
    askPrinter = [](QWidget *w, QPrinter &printer) {
        QPrintDialog d(&printer, w);
        return d.exec() == QDialog::Accepted;
    };

    L_Resumo = new QLabel(conferencia.resumo(), this);
    L_Resumo->setObjectName(QStringLiteral("L_Resumo"));

    DBGrid_Problemas = new QTableWidget(this);
    DBGrid_Problemas->setObjectName(QStringLiteral("DBGrid_Problemas"));
    DBGrid_Problemas->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_Problemas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_Problemas->verticalHeader()->hide();
    DBGrid_Problemas->horizontalHeader()->setStretchLastSection(true);
    DBGrid_Problemas->setColumnCount(3);
    DBGrid_Problemas->setHorizontalHeaderLabels(
        {QStringLiteral("Item"), QStringLiteral("Emitente"), QStringLiteral("Problema")});
    // The rows must exist before the loop, as QTableWidget accepts items only within its row and
    // column counts.
    DBGrid_Problemas->setRowCount(int(conferencia.problemas.size()));
    for (int r = 0; r < conferencia.problemas.size(); ++r) {
        const kuvra::ProblemaLote &p = conferencia.problemas[r];
        auto *item = new QTableWidgetItem(itemText(p.item));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        DBGrid_Problemas->setItem(r, 0, item);
        DBGrid_Problemas->setItem(r, 1, new QTableWidgetItem(p.emitente));
        DBGrid_Problemas->setItem(r, 2, new QTableWidgetItem(p.texto));
    }
    // Done after filling, since the widths are measured on the contents; the last column stretches
    // over the rest.
    DBGrid_Problemas->resizeColumnToContents(0);
    DBGrid_Problemas->resizeColumnToContents(1);

    B_Imprimir = button(QStringLiteral("&Imprimir"), this, "B_Imprimir");
    B_Copiar = button(QStringLiteral("&Copiar"), this, "B_Copiar");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(B_Imprimir);
    buttons->addWidget(B_Copiar);
    buttons->addStretch();

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(L_Resumo);
    lay->addWidget(DBGrid_Problemas, 1);
    if (pergunta) {
        L_Pergunta = new QLabel(QStringLiteral("Enviar o lote %1 assim mesmo?").arg(conferencia.lote), this);
        L_Pergunta->setObjectName(QStringLiteral("L_Pergunta"));
        lay->addWidget(L_Pergunta);
        B_Sim = button(QStringLiteral("&Sim"), this, "B_Sim");
        B_Nao = button(QStringLiteral("&Não"), this, "B_Nao");
        // Sending a batch with problems is what the clerk must choose on purpose.
        B_Nao->setDefault(true);
        B_Nao->setAutoDefault(true);
        buttons->addWidget(B_Sim);
        buttons->addWidget(B_Nao);
        connect(B_Sim, &QPushButton::clicked, this, &QDialog::accept);
        connect(B_Nao, &QPushButton::clicked, this, &QDialog::reject);
        B_Nao->setFocus();
    } else {
        B_Fechar = button(QStringLiteral("&Fechar"), this, "B_Fechar");
        B_Fechar->setDefault(true);
        B_Fechar->setAutoDefault(true);
        buttons->addWidget(B_Fechar);
        // Closing counts as a rejection, so Accepted keeps the one meaning of a Sim to the
        // question.
        connect(B_Fechar, &QPushButton::clicked, this, &QDialog::reject);
        B_Fechar->setFocus();
    }
    lay->addLayout(buttons);
    resize(900, 420);

    connect(B_Copiar, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(texto()); });
    connect(B_Imprimir, &QPushButton::clicked, this, [this] { B_ImprimirClick(); });
}

// Tabs between the columns let the text paste into a spreadsheet as cells. With no problems it is
// the header and the summary alone.
QString TF_ConfereLoteCustodia::texto() const
{
    QString out = QStringLiteral("Item\tEmitente\tProblema\n");
    for (const kuvra::ProblemaLote &p : conferencia_.problemas)
        out += itemText(p.item) + u'\t' + p.emitente + u'\t' + p.texto + u'\n';
    return out + conferencia_.resumo() + u'\n';
}

QString TF_ConfereLoteCustodia::html() const
{
    QString rows;
    for (const kuvra::ProblemaLote &p : conferencia_.problemas)
        rows += QStringLiteral("<tr><td align=\"right\">%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(itemText(p.item), p.emitente.toHtmlEscaped(), p.texto.toHtmlEscaped());
    // The values go in by a single arg call, here and for each row, so a %2 inside an issuer's
    // name stays as it is; chained calls would replace it. rows is already markup with its texts
    // escaped and must not be escaped again.
    return QStringLiteral("<h3>%1</h3><p>%2</p>"
                          "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">"
                          "<tr><th>Item</th><th>Emitente</th><th>Problema</th></tr>%3</table>")
        .arg(windowTitle().toHtmlEscaped(), conferencia_.resumo().toHtmlEscaped(), rows);
}

void TF_ConfereLoteCustodia::B_ImprimirClick()
{
    QPrinter printer;
    printer.setDocName(windowTitle());
    if (!askPrinter(this, printer))
        return;
    QTextDocument doc;
    doc.setHtml(html());
    doc.print(&printer);
    // print returns nothing, so a failure is looked for in the printer's state afterwards.
    if (printer.printerState() == QPrinter::Error)
        kui::messageBox(QStringLiteral("Não foi possível imprimir a conferência do lote %1.").arg(conferencia_.lote),
                        kui::MsgKind::Error, kui::mbOK);
}

}   // namespace suite
