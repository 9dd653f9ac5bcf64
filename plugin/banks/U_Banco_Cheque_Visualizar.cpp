/*
 * Draws a bank's check form on a character grid and sends the same layout to a printer or a PDF
 * file. Monta turns the current bank row and the sample values into one LayoutCheque; the grid,
 * the clash list, the pitch line, the printout and the PDF are all made from that result, so they
 * agree with each other. It runs on creation, on each show and when the sample changes.
 * GradeCheque paints in natural pixels, and the window picks the scale that makes the form fit its
 * width while the fit box is checked.
 */
#include "banks/U_Banco_Cheque_Visualizar.h"

#include "data/U_Datamodule_Library.h"
#include "data/siLang.h"
#include "platform/ui/controls.h"
#include "platform/ui/guard.h"
#include "platform/ui/msgbox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLocale>
#include <QtMath>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kuvra {

namespace {
QString Tr(const char *text) { return QCoreApplication::translate("TF_Banco_Cheque_Visualizar", text); }
}   // namespace

GradeCheque::GradeCheque(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Grade"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

// The scroll area does not resize its widget, so the grid must take its new size here; update()
// alone would repaint inside the old bounds and cut a larger form.
void GradeCheque::setLayoutCheque(const LayoutCheque &l)
{
    layout_ = l;
    updateGeometry();
    resize(sizeHint());
    update();
}

// Size at scale 1: the ruler margin, the cells and 8 pixels of slack. A form of 160 columns is 28
// + 160 * 9 + 8 = 1476 pixels wide. A layout without columns or lines counts as one cell, so the
// widget keeps a visible area.
QSize GradeCheque::tamanhoNatural() const
{
    return QSize(kMargem + qMax(1, layout_.colunasTotais()) * kCelula + 8,
                 kMargem + qMax(1, layout_.linhas) * alturaLinha() + 8);
}

QSize GradeCheque::sizeHint() const
{
    // Rounded up, so that a fraction of a pixel lost in scaling does not cut the last grid line.
    const QSize n = tamanhoNatural();
    return QSize(qCeil(n.width() * escala_), qCeil(n.height() * escala_));
}

void GradeCheque::setEscala(double escala)
{
    // Because of the floor of 0.2, a form more than five times as wide as the view still has to be
    // scrolled, even with the fit box checked.
    escala_ = qBound(0.2, escala, 1.0);
    resize(sizeHint());
    update();
}

// All coordinates are unscaled pixels and the painter's scale does the rest, so none of them may
// include escala_. Columns and lines count from 1: column c begins at kMargem + (c - 1) * kCelula,
// so column 10 begins at 28 + 81 = 109.
void GradeCheque::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.scale(escala_, escala_);
    const int h = alturaLinha();
    const int colunas = layout_.colunasTotais();
    const int linhas = layout_.linhas;
    QFont regua = font();
    regua.setPixelSize(9);
    p.setFont(regua);
    p.setPen(QColor(0x80, 0x80, 0x80));
    // A cell is only 9 pixels wide, so the number's box reaches 10 pixels past it on both sides to
    // hold two or three digits.
    for (int c = 10; c <= colunas; c += 10)
        p.drawText(QRect(kMargem + (c - 1) * kCelula - 10, 4, kCelula + 20, kMargem - 8), Qt::AlignCenter,
                   QString::number(c));
    for (int r = 1; r <= linhas; ++r)
        p.drawText(QRect(0, kMargem + (r - 1) * h, kMargem - 4, h), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(r));
    // the cells, then each check's border
    p.setPen(QColor(0xE4, 0xE4, 0xE4));
    for (int c = 0; c <= colunas; ++c)
        p.drawLine(kMargem + c * kCelula, kMargem, kMargem + c * kCelula, kMargem + linhas * h);
    for (int r = 0; r <= linhas; ++r)
        p.drawLine(kMargem, kMargem + r * h, kMargem + colunas * kCelula, kMargem + r * h);
    p.setPen(QPen(QColor(0x30, 0x50, 0x90), 2));
    // Check k begins k * largura columns to the right: with a width of 80, the second border
    // starts right after column 80. Without a width there is no box to draw.
    for (int k = 0; k < layout_.cheques && layout_.largura > 0; ++k)
        p.drawRect(kMargem + k * layout_.largura * kCelula, kMargem, layout_.largura * kCelula, linhas * h);

    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(h - 3);
    p.setFont(mono);
    // Each character is centred in its own cell, not drawn as part of a run of text, so the
    // columns hold whatever advance width the font has.
    for (const CampoCheque &c : layout_.campos)
        for (int i = 0; i < c.texto.size(); ++i) {
            const QRect celula(kMargem + (c.coluna - 1 + i) * kCelula, kMargem + (c.linha - 1) * h, kCelula, h);
            // The fill comes before the character, which it would otherwise cover, and starts one
            // pixel in to leave the cell's left and top grid lines visible.
            if (c.conflito)
                p.fillRect(celula.adjusted(1, 1, 0, 0), QColor(0xFF, 0xC8, 0xC8));
            p.setPen(c.conflito ? QColor(0xB0, 0x00, 0x00) : QColor(0x00, 0x00, 0x80));
            p.drawText(celula, Qt::AlignCenter | Qt::TextDontClip, QString(c.texto.at(i)));
        }
}

TF_Banco_Cheque_Visualizar::TF_Banco_Cheque_Visualizar(kdata::DataSource *dsBanco, QWidget *parent)
    : TF_Single_Form(parent, DeferCreate{}), DS_Banco(dsBanco)
{
    setObjectName(QStringLiteral("F_Banco_Cheque_Visualizar"));
    B_Imprime = new kui::SpeedButton(QString(), QString(), ToolBar1);
    registerComponent(B_Imprime, QStringLiteral("TSpeedButton"), QStringLiteral("B_Imprime"));
    B_Imprime->setFixedSize(90, 26);
    ToolBar1->addControl(B_Imprime, 90);
    B_Imprime->onClick = [this] { kui::guard(B_Imprime, [this] { B_ImprimeClick(); }); };
    B_Pdf = new kui::SpeedButton(QString(), QString(), ToolBar1);
    registerComponent(B_Pdf, QStringLiteral("TSpeedButton"), QStringLiteral("B_Pdf"));
    B_Pdf->setFixedSize(90, 26);
    ToolBar1->addControl(B_Pdf, 90);
    B_Pdf->onClick = [this] { kui::guard(B_Pdf, [this] { B_PdfClick(); }); };

    auto *v = new QVBoxLayout(Client);
    v->setContentsMargins(10, 8, 10, 8);
    L_Passo = new QLabel(Client);
    registerComponent(L_Passo, QStringLiteral("TLabel"), QStringLiteral("L_Passo"));
    L_Passo->setWordWrap(true);
    v->addWidget(L_Passo);
    CB_Ajustar = new QCheckBox(Client);
    registerComponent(CB_Ajustar, QStringLiteral("TCheckBox"), QStringLiteral("CB_Ajustar"));
    CB_Ajustar->setChecked(true);
    // Connected after the initial setChecked, so that call does not run AjustaEscala while the
    // grid is still missing.
    connect(CB_Ajustar, &QCheckBox::toggled, this, [this] { AjustaEscala(); });
    v->addWidget(CB_Ajustar);
    Scroll_Grade = new QScrollArea(Client);
    registerComponent(Scroll_Grade, QStringLiteral("TScrollBox"), QStringLiteral("Scroll_Grade"));
    Grade = new GradeCheque;
    // The scroll area takes ownership of the grid, which is created without a parent.
    Scroll_Grade->setWidget(Grade);
    Scroll_Grade->setWidgetResizable(false);
    v->addWidget(Scroll_Grade, 1);
    L_Conflitos = new QLabel(Client);
    registerComponent(L_Conflitos, QStringLiteral("TLabel"), QStringLiteral("L_Conflitos"));
    v->addWidget(L_Conflitos);
    List_Conflitos = new QListWidget(Client);
    registerComponent(List_Conflitos, QStringLiteral("TListBox"), QStringLiteral("List_Conflitos"));
    List_Conflitos->setMaximumHeight(110);
    v->addWidget(List_Conflitos);
    L_Conflitos->setBuddy(List_Conflitos);
    setClientSize(900, 520);

    siLang = new TsiLang(this, [this] { Retranslate(); });
    registerComponent(siLang, QStringLiteral("TsiLang"), QStringLiteral("siLang_Banco_Cheque_Visualizar"));
    siLang->setDispatcher(DataModule_Library ? DataModule_Library->siLangDispatcher_Main : nullptr);
    // Called here, once the widgets exist. Monta follows because it fills the grid, the labels and
    // the clash list.
    FormCreate();
    Monta();
}

void TF_Banco_Cheque_Visualizar::setAmostra(const AmostraCheque &a)
{
    amostra_ = a;
    Monta();
}

void TF_Banco_Cheque_Visualizar::Monta()
{
    kdata::Query *q = DS_Banco ? DS_Banco->dataSet() : nullptr;
    // A field reads as an invalid QVariant when there is no dataset, when it is closed or when it
    // has no such column, so the preview can be built without a bank row.
    layout_ = MontaLayoutCheque(
        [q](const QString &campo) -> QVariant {
            kdata::Field *f = q && q->active() ? q->findField(campo) : nullptr;
            return f ? f->value() : QVariant();
        },
        amostra_);
    Grade->setLayoutCheque(layout_);
    AjustaEscala();
    Retranslate();
}

void TF_Banco_Cheque_Visualizar::AjustaEscala()
{
    // Covers a resize that comes before the constructor has made the grid. The check box is
    // created earlier than both, so it needs no test of its own.
    if (!Grade || !Scroll_Grade)
        return;
    double escala = 1.0;
    if (CB_Ajustar->isChecked()) {
        const int cabe = Scroll_Grade->viewport()->width() - 2;
        // The natural width does not depend on the current scale, so repeated calls do not
        // compound. With 860 pixels to fill, a form of 1476 gets 860 / 1476, about 0.58; a form
        // that already fits stays at 1 and is not enlarged.
        const int natural = Grade->tamanhoNatural().width();
        if (natural > cabe && cabe > 0)
            escala = double(cabe) / natural;
    }
    Grade->setEscala(escala);
}

void TF_Banco_Cheque_Visualizar::resizeEvent(QResizeEvent *e)
{
    TF_Single_Form::resizeEvent(e);
    AjustaEscala();
}

// Run by Monta as well as on a language change, because the pitch line, the clash count and the
// list take their contents from layout_.
void TF_Banco_Cheque_Visualizar::Retranslate()
{
    setCaption(Tr("Visualizar Cheque"));
    B_Sair->setCaption(Tr("&Sair"));
    // the base window's hint and menu item are written in another language
    B_Sair->setHint(Tr("Fechar a tela"));
    Sair1->setCaption(Tr("&Sair"));
    B_Imprime->setCaption(Tr("&Imprimir"));
    B_Imprime->setHint(Tr("Imprime um teste no passo real da impressora de cheques"));
    B_Pdf->setCaption(Tr("&PDF..."));
    B_Pdf->setHint(Tr("Grava o teste de impressão em PDF (imprima em tamanho real)"));
    CB_Ajustar->setText(Tr("&Ajustar à janela"));
    L_Passo->setText(Tr("Passo da impressão: %1 caracteres por polegada, %2 linhas por polegada. "
                        "Formulário de %3 linhas por %4 colunas, %5 cheque(s).")
                         .arg(LayoutCheque::kColunasPorPolegada)
                         .arg(layout_.linhasPorPolegada())
                         .arg(layout_.linhas)
                         .arg(layout_.largura)
                         .arg(layout_.cheques));
    L_Conflitos->setText(layout_.conflitos.isEmpty() ? Tr("Nenhum conflito.")
                                                     : Tr("&Conflitos (%1):").arg(layout_.conflitos.size()));
    List_Conflitos->clear();
    List_Conflitos->addItems(layout_.conflitos);
}

void TF_Banco_Cheque_Visualizar::FormShow()
{
    TF_Single_Form::FormShow();
    // The bank row may have changed since the window was built, so the layout is made again.
    Monta();
}

void TF_Banco_Cheque_Visualizar::B_ImprimeClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(Tr("Teste de impressão de cheque"));
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QPainter p;
    if (!p.begin(&printer)) {
        kui::messageBox(Tr("A impressora não pôde ser aberta."), kui::MsgKind::Warning, kui::mbOK,
                        QString::fromUtf8(kui::kTitleAdvertencia));
        return;
    }
    // full page: the painter's origin is the paper's corner
    DesenhaTextosCheque(p, layout_, printer.logicalDpiX(), printer.logicalDpiY());
    p.end();
}

// Shows the error itself and returns false, so a caller has nothing left to report.
bool TF_Banco_Cheque_Visualizar::GravaPdf(const QString &caminho, bool umChequePorPagina)
{
    QString erro;
    if (!GravaPdfCheque(layout_, caminho, &erro, umChequePorPagina)) {
        kui::messageBox(erro, kui::MsgKind::Warning, kui::mbOK, QString::fromUtf8(kui::kTitleAdvertencia));
        return false;
    }
    return true;
}

void TF_Banco_Cheque_Visualizar::B_PdfClick()
{
    // A form wider than an A4 sheet cannot be printed at its real size on one:
    // said before the file is written, with one page per check offered.
    bool umPorPagina = false;
    const QSizeF pol = TamanhoPolegadas(layout_);
    if (!CabeEmA4(pol)) {
        const QString tamanho =
            Tr("O formulário tem %1 por %2 polegadas e não cabe numa folha A4 em tamanho real.")
                .arg(QLocale().toString(pol.width(), 'f', 1), QLocale().toString(pol.height(), 'f', 1));
        // Splitting the form only helps if there are several checks and one of them fits an A4
        // sheet by itself. Otherwise the choice is between one page of the form's own size and no
        // file.
        if (layout_.cheques > 1 && CabeEmA4(TamanhoPolegadas(layout_, true))) {
            const kui::MsgResult r =
                kui::messageBox(tamanho + QLatin1Char('\r') + Tr("Gravar um cheque por página A4?") + QLatin1Char('\r')
                                    + Tr("(Não: o formulário inteiro numa página do seu tamanho.)"),
                                kui::MsgKind::Confirmation, kui::mbYesNoCancel,
                                QString::fromUtf8(kui::kTitleConfirmacao), kui::MsgResult::Yes, this);
            if (r == kui::MsgResult::Cancel)
                return;
            // Yes gives one page per check; No keeps the whole form on one page.
            umPorPagina = r == kui::MsgResult::Yes;
        } else if (kui::messageBox(tamanho + QLatin1Char('\r') + Tr("Gravar o formulário numa página do seu tamanho?"),
                                   kui::MsgKind::Confirmation, kui::mbYesNo, QString::fromUtf8(kui::kTitleConfirmacao),
                                   kui::MsgResult::Yes, this)
                   != kui::MsgResult::Yes) {
            return;
        }
    }
    const QString caminho = QFileDialog::getSaveFileName(this, Tr("Gravar teste de impressão"), Tr("teste_cheque.pdf"),
                                                         Tr("Documentos PDF (*.pdf)"));
    if (!caminho.isEmpty())
        GravaPdf(caminho, umPorPagina);
}

}   // namespace kuvra
