/*
 * Shows the rows of the accounting inconsistency table in a read-only grid and prints the same
 * rows as an A4 report. The constructor builds the button, query and grid, opens the query and
 * then calls FormCreate, which fixes the company and period texts. A click on the print button
 * picks the default printer or a PDF file and hands it to Relatorio, which copies those texts into
 * the header labels and walks the grid's own query. Screen and paper therefore share one result
 * set and one order.
 */
#include "host/U_ProcessarContabilizacaoInconsistencia.h"

#include "data/shared_routines.h"
#include "platform/ui/guard.h"
#include "platform/ui/querymodel.h"

#include <QDate>
#include <QFileDialog>
#include <QHeaderView>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTableView>
#include <QVBoxLayout>

namespace kuvra {

// The constructor does not set this pointer; the destructor clears it when it names the window
// being destroyed.
TF_ProcessarContabilizacaoInconsistencia *F_ProcessarContabilizacaoInconsistencia = nullptr;

namespace {
// Drops the time of day and uses the library-wide short date format. With the dd/mm/yyyy that
// LibraryLoad sets, 5 March 2024 14:30 gives 05/03/2024.
QString shortDate(const QDateTime &dt) { return kdata::FormatSettings::global().dateToText(dt.date()); }
}   // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget *parent)
    : TF_Single_Form5(parent, DeferCreate{})
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setCaption(QStringLiteral("Inconsistências Contábeis"));

    // After a divider, next to the exit button.
    ToolBar1->addSeparator(8);
    B_Imprime = new kui::SpeedButton(QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"), ToolBar1);
    registerComponent(B_Imprime, QStringLiteral("TSpeedButton"), QStringLiteral("B_Imprime"));
    SetGlyphAbove(B_Imprime, GlyphImprime());
    B_Imprime->setFixedSize(65, 26);
    ToolBar1->addControl(B_Imprime, 65);
    B_Imprime->onClick = [this] { kui::guard(B_Imprime, [this] { B_ImprimeClick(B_Imprime); }); };

    Q_Inconsistencia = new kdata::Query(this);
    registerComponent(Q_Inconsistencia, QStringLiteral("TQuery"), QStringLiteral("Q_Inconsistencia"));
    Q_Inconsistencia->setDatabaseName(QStringLiteral("Data_Base"));
    // The description comes twice: DESCRICAO, cut to 250 characters, feeds the grid, while the
    // report reads the uncut DESCRICAO_ERRO that i.* brings along. Changing the order here also
    // changes the order of the printed rows.
    Q_Inconsistencia->setSql(QStringList{QStringLiteral("select i.*, substr(i.descricao_erro, 1, 250) descricao"),
                                         QStringLiteral("  from kuvra_fis.inconsistencia_contabilizacao i"),
                                         QStringLiteral(" order by i.data, i.especie")});
    Q_Inconsistencia->readOnly = true;

    DS_Inconsistencia = new kdata::DataSource(this);
    registerComponent(DS_Inconsistencia, QStringLiteral("TDataSource"), QStringLiteral("DS_Inconsistencia"));
    DS_Inconsistencia->setDataSet(Q_Inconsistencia);

    cxGrid1 = new QWidget(Client);
    registerComponent(cxGrid1, QStringLiteral("TcxGrid"), QStringLiteral("cxGrid1"));
    auto *lay = new QVBoxLayout(cxGrid1);
    lay->setContentsMargins(0, 0, 0, 0);
    cxGrid1DBTableView1 = new kui::GridTableView(cxGrid1);
    registerComponent(cxGrid1DBTableView1, QStringLiteral("TcxGridDBTableView"), QStringLiteral("cxGrid1DBTableView1"));
    lay->addWidget(cxGrid1DBTableView1);
    auto *clientLay = new QVBoxLayout(Client);
    clientLay->setContentsMargins(0, 0, 0, 0);
    clientLay->addWidget(cxGrid1);

    struct Col {
        const char *field, *title;
        int width;
    };
    // The widths add up to 691 of the 885 pixels set below for the client area, so the stretched
    // last column gains nearly 200 pixels.
    static const Col cols[] = {{"CODIGO_EMPRESA", "Empresa", 76},
                               {"DATA", "Data", 74},
                               {"CHAVE", "Chave", 69},
                               {"ESPECIE", "Espécie", 126},
                               {"DOCUMENTO", "Documento", 146},
                               {"DESCRICAO", "Descrição", 200}};
    int n = 1;
    for (const Col &c : cols) {
        kui::GridColumn gc;
        gc.name = QStringLiteral("cxGrid1DBTableView1Column%1").arg(n++);
        gc.fieldName = QString::fromLatin1(c.field);
        // Titles carry accents and are decoded as UTF-8; the field names are plain ASCII, for
        // which Latin-1 is enough.
        gc.title = QString::fromUtf8(c.title);
        gc.width = c.width;
        gc.titleAlignment = Qt::AlignCenter;
        gc.readOnly = true;
        cxGrid1DBTableView1->addColumn(gc);
    }
    cxGrid1DBTableView1->setReadOnly(true);
    // The description takes the rest of the width.
    cxGrid1DBTableView1->table()->horizontalHeader()->setStretchLastSection(true);
    cxGrid1DBTableView1->setFooterCount(0, QStringLiteral("Total:,0"));
    cxGrid1DBTableView1->setDataSource(DS_Inconsistencia);
    // Connected before the query is opened below, so that the opening itself can bring the row
    // count up to date.
    connect(DS_Inconsistencia, &kdata::DataSource::activeChanged, cxGrid1DBTableView1,
            [this] { cxGrid1DBTableView1->refreshFooter(); });

    setFixedBorder(false);
    setClientSize(885, 560);
    setMinimizeBox(true);
    setMaximizeBox(true);

    // The rows are read here, once; this class has no later refresh, so the grid and each report
    // show what the table held when the window was created.
    Q_Inconsistencia->open();
    FormCreate();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia()
{
    // Another instance may have taken over the global pointer; comparing first keeps the
    // destruction of this window from clearing it.
    if (F_ProcessarContabilizacaoInconsistencia == this)
        F_ProcessarContabilizacaoInconsistencia = nullptr;
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate()
{
    TF_Single_Form5::FormCreate();
    // Company and period are worked out when the window is created, the period from the server's
    // date, and stay the same for every report printed from it.
    sEmpresaContabil = NomeDaEmpresa(EmpresaAtual().toDouble());
    sPeriodoContabil = shortDate(DataServidor()) + QStringLiteral(" a ") + shortDate(DataServidor());
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow() { TF_Single_Form5::FormShow(); }

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint()
{
    // Must run before the first page header is drawn, because the header prints these two labels.
    pplbEmpresa = sEmpresaContabil;
    pplbPeriodo = sPeriodoContabil;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject *)
{
    // Straight to the default printer; a machine without one writes a PDF file.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // With a default printer present the report goes out without a dialog. The file dialog below
    // is reached when there is none.
    if (!info.isNull()) {
        QPrinter printer(info, QPrinter::HighResolution);
        Relatorio(printer);
        return;
    }
    QFileDialog dlg(this, QStringLiteral("Salvar relatório"), QString(), QStringLiteral("PDF (*.pdf)"));
    dlg.setObjectName(QStringLiteral("SalvarRelatorio"));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets one: "lista" becomes "lista.pdf".
    dlg.setDefaultSuffix(QStringLiteral("pdf"));
    dlg.selectFile(QStringLiteral("Inconsistencias_Contabeis.pdf"));
    // Cancelling the dialog ends the click without printing anything.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dlg.selectedFiles().constFirst());
    Relatorio(printer);
}

// ---------------------------------------------------------------- report
namespace {

// Positions in 96-dpi pixels inside the margins.
struct RCol {
    // Neighbouring columns leave a gap of 4 to 8 units: the first ends at 54 and the second starts
    // at 60. A width of -1 marks the column that takes what is left of the page.
    const char *field;
    const char *title;
    int left, width;
    Qt::Alignment align;
};
// The description must stay the sixth entry, since Relatorio takes its left edge from kCols[5].
const RCol kCols[] = {
    {"CODIGO_EMPRESA", "Empresa", 0, 54, Qt::AlignRight}, {"DATA", "Data", 60, 62, Qt::AlignLeft},
    {"CHAVE", "Chave", 126, 70, Qt::AlignRight},          {"ESPECIE", "Espécie", 204, 100, Qt::AlignLeft},
    {"DOCUMENTO", "Documento", 310, 110, Qt::AlignLeft},  {"DESCRICAO_ERRO", "Descrição", 426, -1, Qt::AlignLeft}};

QFont reportFont(int points, bool bold = false, bool italic = false)
{
    // Sized in the report's 96-dpi units: the painter scales them to the printer.
    QFont f(QStringLiteral("Arial"));
    // A pixel size is needed because a point size would be enlarged twice, by the printer's
    // resolution and by the painter's scale. 9 points give 12 units; 8 points give 10.67, rounded
    // to 11.
    f.setPixelSize(qRound(points * 96.0 / 72.0));
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

}   // namespace

void TF_ProcessarContabilizacaoInconsistencia::Relatorio(QPrinter &printer)
{
    // The page layout has to be complete before the painter begins, as the width and height used
    // below are derived from it. The margins are left, top, right and bottom; the bottom one of
    // 19.05 mm equals 72 units.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(6.35, 6.35, 6.35, 19.05), QPageLayout::Millimeter);
    printer.setDocName(QStringLiteral("Relação Inconsistências Contabilização"));
    RelatorioBeforePrint();

    QPainter p;
    if (!p.begin(&printer))
        throw std::runtime_error("Não foi possível iniciar a impressão.");
    // From here on all coordinates are 96 to the inch. At 1200 dpi the factor is 12.5, so 96 units
    // cover 1200 dots.
    const double scale = printer.resolution() / 96.0;
    p.scale(scale, scale);
    // Just the size of this rectangle is used: the painter's origin already lies at the corner
    // inside the margins.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double W = page.width() / scale, H = page.height() / scale;
    const double descLeft = kCols[5].left, descWidth = W - descLeft;
    const double footerH = 28;
    // The issue date comes from the local clock, unlike the period in the header, which comes from
    // the server.
    const QString emissao = kdata::FormatSettings::global().dateToText(QDate::currentDate());
    int pageNo = 0;
    double y = 0;

    auto text = [&](const QRectF &r, const QString &t, const QFont &f, Qt::Alignment a) {
        p.setFont(f);
        p.drawText(r, int(a | Qt::AlignVCenter) | Qt::TextSingleLine, t);
    };
    // Starts a page: raises the page number that footer prints later and sets y back to 77, just
    // below the line under the column titles.
    auto header = [&] {
        ++pageNo;
        p.setPen(Qt::black);
        text(QRectF(0, 0, W, 26), QStringLiteral("Relação Inconsistências Contabilização"), reportFont(14, true),
             Qt::AlignRight);
        p.drawLine(QPointF(0, 29), QPointF(W, 29));
        const QFont it = reportFont(9, false, true);
        text(QRectF(0, 34, 56, 16), QStringLiteral("Empresa:"), it, Qt::AlignLeft);
        text(QRectF(64, 34, 380, 16), pplbEmpresa, it, Qt::AlignLeft);
        text(QRectF(W - 240, 34, 52, 16), QStringLiteral("Período:"), it, Qt::AlignLeft);
        text(QRectF(W - 186, 34, 186, 16), pplbPeriodo, it, Qt::AlignLeft);
        p.drawLine(QPointF(0, 55), QPointF(W, 55));
        const QFont f8 = reportFont(8, true);
        for (const RCol &c : kCols)
            text(QRectF(c.left, 57, c.width < 0 ? descWidth : c.width, 14), QString::fromUtf8(c.title), f8, c.align);
        p.drawLine(QPointF(0, 73), QPointF(W, 73));
        y = 77;
    };
    // Closes the current page, so it has to run before newPage and before the next header raises
    // the page number.
    auto footer = [&] {
        const double top = H - footerH;
        const QFont f9 = reportFont(9);
        p.drawLine(QPointF(0, top + 2), QPointF(W, top + 2));
        text(QRectF(0, top + 6, 300, 16), QStringLiteral("Kuvra - Sistemas Corporativos - RB"), f9, Qt::AlignLeft);
        text(QRectF(W - 250, top + 6, 52, 16), QStringLiteral("Emissão:"), f9, Qt::AlignLeft);
        text(QRectF(W - 190, top + 6, 80, 16), emissao, f9, Qt::AlignLeft);
        text(QRectF(W - 90, top + 6, 40, 16), QStringLiteral("Pag.:"), f9, Qt::AlignLeft);
        text(QRectF(W - 50, top + 6, 50, 16), QString::number(pageNo), f9, Qt::AlignRight);
    };

    const QFont f8 = reportFont(8);
    p.setFont(f8);
    header();
    kui::SilentCursor walk(Q_Inconsistencia);
    kdata::Query &q = *Q_Inconsistencia;
    // An empty result skips the loop and still prints one page, with header and footer.
    for (q.first(); !q.eof(); q.next()) {
        // The description prints whole, over as many lines as it needs.
        const QString desc = q.fieldByName(QStringLiteral("DESCRICAO_ERRO")).asString();
        p.setFont(f8);
        // Measured with the font, width and wrapping used for drawing, in a rectangle too tall to
        // limit the result; a difference between the two would make rows overlap or leave holes.
        const QRectF need =
            p.boundingRect(QRectF(descLeft, 0, descWidth, 100000), int(Qt::AlignLeft | Qt::TextWordWrap), desc);
        // The description sets the row height: a text 40 units high makes a row of 42, an empty
        // one keeps the minimum of 14.
        const double h = std::max(14.0, need.height() + 2);
        // With A4 and these margins H is about 1026, so rows end near 998. At y = 980 a row of 14
        // still fits, while one of 42 moves to a new page. The test against 77 keeps a row from
        // being moved off a page that has no rows yet, where a new page would give it no more
        // room.
        if (y + h > H - footerH && y > 77) {
            footer();
            printer.newPage();
            header();
        }
        for (const RCol &c : kCols) {
            const kdata::Field &f = q.fieldByName(QString::fromLatin1(c.field));
            if (c.width < 0) {
                p.setFont(f8);
                p.drawText(QRectF(descLeft, y, descWidth, h), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                           desc);
                continue;
            }
            // Dates print without their time; a null date goes through asString instead of being
            // formatted.
            QString v =
                f.dataType() == kdata::FieldType::DateTime && !f.isNull() ? shortDate(f.asDateTime()) : f.asString();
            p.setFont(f8);
            p.drawText(QRectF(c.left, y, c.width, 14), int(c.align | Qt::AlignTop) | Qt::TextSingleLine, v);
        }
        y += h;
    }
    // The loop draws a footer just at page breaks, so the last page gets its own here.
    footer();
    p.end();
}

}   // namespace kuvra
