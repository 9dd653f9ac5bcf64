/*
 * Runs a modal lookup whose settings the caller writes into parametrosPesquisa before calling
 * Open. Open prepares the query and the grid columns, shows the dialog, collects the chosen texts
 * and then resets the settings, so they serve one use only. Each search rebuilds the statement
 * from those settings, adds the word condition and the active-flag condition, and reopens the
 * query. With multiple selection the choice is kept in the SEL field of the rows, which the tick
 * buttons and the double click write and collect reads.
 */
#include "screens/C_PesquisaGlobal5Report.h"

#include "data/shared_routines.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/guard.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"
#include "screens/C_PesquisaWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMetaObject>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kuvra {

TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report = nullptr;

namespace {
const QString kSel = QStringLiteral("SEL");
}

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget *parent) : kui::Form(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    setCaption(QStringLiteral("Pesquisa "));
    setModal(true);
    setClientSize(680, 460);

    Query = new kdata::Query(this);
    Query->setDatabaseName(QStringLiteral("Data_Base"));
    registerComponent(Query, QStringLiteral("TQuery"), QStringLiteral("Query"));
    // Ticks stay in the cached rows: the update set is empty and never applied.
    UPD_Query = new kdata::UpdateSql(this);
    registerComponent(UPD_Query, QStringLiteral("TUpdateSQL"), QStringLiteral("UPD_Query"));
    Query->cachedUpdates = true;
    Query->updateObject = UPD_Query;
    DataSource1 = new kdata::DataSource(this);
    DataSource1->setDataSet(Query);
    registerComponent(DataSource1, QStringLiteral("TDataSource"), QStringLiteral("DataSource1"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // handTo is what gives this form its ToolBar1, B_OK and B_Cancela pointers, so it has to run
    // before the button below is placed on ToolBar1 and before the handlers are attached.
    LookupToolBar bar;
    bar.build(this, layout);
    bar.handTo(*this);
    B_Localiza = new kui::SpeedButton(QStringLiteral("&Localizar"), QStringLiteral("Localiza um registro"), ToolBar1);
    registerComponent(B_Localiza, QStringLiteral("TSpeedButton"), QStringLiteral("B_Localiza"));
    B_Localiza->setEnabled(false);
    ToolBar1->addControl(B_Localiza);

    // The order of this list matters: DefaultOperator is a 1-based position in it, so the default
    // of 3 selects "Contendo".
    SearchPanel search;
    search.build(this, layout,
                 {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
                  QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                  QStringLiteral(">="), QStringLiteral("<>")});
    search.handTo(*this);

    pnlAtivo = new kui::Panel(this);
    registerComponent(pnlAtivo, QStringLiteral("TPanel"), QStringLiteral("pnlAtivo"));
    auto *al = new QHBoxLayout(pnlAtivo);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    registerComponent(chkAtivos, QStringLiteral("TCheckBox"), QStringLiteral("chkAtivos"));
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    registerComponent(chkInativos, QStringLiteral("TCheckBox"), QStringLiteral("chkInativos"));
    al->addWidget(chkAtivos);
    al->addWidget(chkInativos);
    al->addStretch(1);
    layout->addWidget(pnlAtivo);

    cxGrid1DBTableView1 = new kui::GridTableView(this);
    registerComponent(cxGrid1DBTableView1, QStringLiteral("TcxGridDBTableView"), QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setDataSource(DataSource1);
    // The grid as a whole must accept edits so that the user can tick the check box column; the
    // other columns are made read-only one by one.
    cxGrid1DBTableView1->setReadOnly(false);
    {
        kui::GridColumn sel;
        sel.name = QStringLiteral("grdColunSelecionado");
        sel.checkBox = true;
        sel.alignment = Qt::AlignCenter;
        sel.titleAlignment = Qt::AlignCenter;
        sel.width = 24;
        cxGrid1DBTableView1->addColumn(sel);
        // These nine columns land at positions 1 to 9, after the check box at 0 and before the
        // flag column at 10. prepare addresses them by position through ColSelecionado,
        // ColLastText and ColAtivo, so the order of the addColumn calls and that enum must change
        // together.
        for (int i = 2; i <= 10; ++i) {
            kui::GridColumn c;
            c.name = QStringLiteral("cxGrid1DBTableView1Column%1").arg(i);
            c.readOnly = true;
            c.titleAlignment = Qt::AlignCenter;
            c.visible = false;
            cxGrid1DBTableView1->addColumn(c);
        }
        kui::GridColumn ativo;
        ativo.name = QStringLiteral("grdAtivo");
        ativo.readOnly = true;
        ativo.visible = false;
        cxGrid1DBTableView1->addColumn(ativo);
    }
    layout->addWidget(cxGrid1DBTableView1, 1);

    pnlMultiplasSelecao = new kui::Panel(this);
    registerComponent(pnlMultiplasSelecao, QStringLiteral("TPanel"), QStringLiteral("pnlMultiplasSelecao"));
    auto *ml = new QHBoxLayout(pnlMultiplasSelecao);
    B_SelecionarTodos =
        new kui::SpeedButton(QStringLiteral("+"), QStringLiteral("Selecionar Todos"), pnlMultiplasSelecao);
    registerComponent(B_SelecionarTodos, QStringLiteral("TSpeedButton"), QStringLiteral("B_SelecionarTodos"));
    B_DesmarcarTodos =
        new kui::SpeedButton(QStringLiteral("-"), QStringLiteral("Desmarcar Todos"), pnlMultiplasSelecao);
    registerComponent(B_DesmarcarTodos, QStringLiteral("TSpeedButton"), QStringLiteral("B_DesmarcarTodos"));
    B_InverterSelecao =
        new kui::SpeedButton(QStringLiteral("±"), QStringLiteral("Inverter Seleção"), pnlMultiplasSelecao);
    registerComponent(B_InverterSelecao, QStringLiteral("TSpeedButton"), QStringLiteral("B_InverterSelecao"));
    for (kui::SpeedButton *b : {B_SelecionarTodos, B_DesmarcarTodos, B_InverterSelecao}) {
        b->setFixedSize(24, 22);
        ml->addWidget(b);
    }
    ml->addStretch(1);
    layout->addWidget(pnlMultiplasSelecao);

    PopupMenu1 = new kui::PopupMenu(this);
    registerComponent(PopupMenu1, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu1"));
    Localizar1 = PopupMenu1->addItem(QStringLiteral("&Localizar"), QStringLiteral("F3"));
    registerComponent(Localizar1, QStringLiteral("TMenuItem"), QStringLiteral("Localizar1"));
    OK1 = PopupMenu1->addItem(QStringLiteral("OK"), QStringLiteral("Enter"));
    registerComponent(OK1, QStringLiteral("TMenuItem"), QStringLiteral("OK1"));
    Cancela1 = PopupMenu1->addItem(QStringLiteral("Cancela"), QStringLiteral("Esc"));
    registerComponent(Cancela1, QStringLiteral("TMenuItem"), QStringLiteral("Cancela1"));
    setPopupMenu(PopupMenu1);
    PopupMenu2 = new kui::PopupMenu(this);
    registerComponent(PopupMenu2, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu2"));
    Localizar2 = PopupMenu2->addItem(QStringLiteral("Localizar"), QStringLiteral("Enter"));
    registerComponent(Localizar2, QStringLiteral("TMenuItem"), QStringLiteral("Localizar2"));
    PopupMenu2->attachTo(Word_Search);

    B_OK->onClick = [this] { kui::guard(B_OK, [this] { B_OKClick(); }); };
    B_Cancela->onClick = [this] { kui::guard(B_Cancela, [this] { B_CancelaClick(); }); };
    B_Localiza->onClick = [this] { kui::guard(B_Localiza, [this] { B_LocalizaClick(); }); };
    B_SelecionarTodos->onClick = [this] { kui::guard(B_SelecionarTodos, [this] { B_SelecionarTodosClick(); }); };
    B_DesmarcarTodos->onClick = [this] { kui::guard(B_DesmarcarTodos, [this] { B_DesmarcarTodosClick(); }); };
    B_InverterSelecao->onClick = [this] { kui::guard(B_InverterSelecao, [this] { B_InverterSelecaoClick(); }); };
    Localizar1->performs(B_Localiza);
    OK1->performs(B_OK);
    Cancela1->performs(B_Cancela);
    // Enter in the word edit searches and then moves to the grid, so it cannot simply perform the
    // button as F3 does.
    Localizar2->onClick = [this] { kui::guard(Localizar2, [this] { Localizar2Click(); }); };
    connect(Word_Search, &QLineEdit::textChanged, this,
            [this](const QString &t) { B_Localiza->setEnabled(!t.isEmpty()); });
    // The user's clicks search; setting the boxes from code does not.
    connect(chkAtivos, &QCheckBox::clicked, this, [this] { kui::guard(chkAtivos, [this] { B_LocalizaClick(); }); });
    connect(chkInativos, &QCheckBox::clicked, this, [this] { kui::guard(chkInativos, [this] { B_LocalizaClick(); }); });
    cxGrid1DBTableView1->onDblClick = [this] {
        kui::guard(cxGrid1DBTableView1, [this] { cxGrid1DBTableView1DblClick(); });
    };
    cxGrid1DBTableView1->onDrawCell = [this](const kui::CellInfo &info, kui::CellStyle &style) {
        cxGrid1DBTableView1CustomDrawCell(info, style);
    };
    onShow = [this] { kui::guard(this, [this] { FormShow(); }); };

    LimpaParametros();
}

TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report() = default;

// Assigning a fresh structure restores the defaults: result column 1, search field 2, operator 3,
// no flag column and single choice. Without it the shared instance would carry one caller's
// settings into the next use.
void TF_PesquisaGlobal5Report::LimpaParametros() { parametrosPesquisa = TParametrosPesquisa(); }

// Asks isHidden rather than isVisible, because isVisible is also false while the form itself is
// not on screen; only the explicit choice made in prepare counts here.
bool TF_PesquisaGlobal5Report::activePanelShown() const { return !pnlAtivo->isHidden(); }

// Builds the statement anew from the caller's text each time, so conditions added by an earlier
// search never pile up. The two marker lines keep a place for the search condition and the
// ordering.
QStringList TF_PesquisaGlobal5Report::wrappedLines() const
{
    QStringList lines;
    lines << QStringLiteral("SELECT T.*  FROM (");
    lines << parametrosPesquisa.Sql.split(QLatin1Char('\n'));
    lines << QStringLiteral(") T ") << QString::fromUtf8(kMarkerWhere) << QString::fromUtf8(kMarkerOrderBy);
    return lines;
}

void TF_PesquisaGlobal5Report::MontaConsulta()
{
    Query->close();
    Query->setSql(wrappedLines());
    Query->open();
}

// Fits the reused form to the current parametrosPesquisa: panels, query, grid columns, then the
// lists of fields and operators. It throws when the statement cannot be opened, and Open turns
// that into a null result.
void TF_PesquisaGlobal5Report::prepare()
{
    // A reference on purpose: the flag name filled in below must reach B_LocalizaClick, which
    // reads it from parametrosPesquisa again.
    TParametrosPesquisa &p = parametrosPesquisa;
    multipla_ = p.utilizaMultiplasSelecao;
    std::vector<kui::GridColumn> &cols = cxGrid1DBTableView1->columns();

    pnlMultiplasSelecao->setVisible(multipla_);
    cols[ColSelecionado].visible = multipla_;

    // When the caller names no flag column, the text ATIVO anywhere in the statement is enough to
    // choose a column of that name and to show the panel.
    if (p.nomeCampoAtivo.isEmpty() && UpperAZ(p.Sql).contains(QStringLiteral("ATIVO")))
        p.nomeCampoAtivo = QStringLiteral("ATIVO");
    pnlAtivo->setVisible(!p.nomeCampoAtivo.isEmpty());
    // Drawing reads this copy, which is still there when Open has already reset the settings.
    campoAtivo_ = p.nomeCampoAtivo;
    cols[ColAtivo].fieldName = p.nomeCampoAtivo;
    cols[ColAtivo].visible = false;

    // The query has to be open before the field names can be read for the combo box and the
    // columns.
    MontaConsulta();

    B_Localiza->setVisible(true);
    Panel1->setVisible(true);
    Localizar1->setEnabled(true);

    ComboBox1->clear();
    ComboBox1->addItems(Query->fieldNames());
    int ativo = -1, sel = -1;
    for (int i = 0; i < ComboBox1->count(); ++i) {
        const QString name = ComboBox1->itemText(i);
        if (!p.nomeCampoAtivo.isEmpty() && UpperAZ(name) == p.nomeCampoAtivo)
            ativo = i;
        if (multipla_ && UpperAZ(name) == kSel)
            sel = i;
        // With multiple selection the statement's first column is SEL and belongs in the check box
        // column at 0, so field i goes to column i. Otherwise column 0 is unused and field i goes
        // to column i + 1. Fields past column 9 get no grid column but can still be searched.
        const int designed = multipla_ ? i : i + 1;
        if (designed <= ColLastText) {
            cols[size_t(designed)].fieldName = name;
            cols[size_t(designed)].title = name;
        }
    }
    if (ativo >= 0)
        ComboBox1->removeItem(ativo);

    // The flag is already out of the list but SEL is not, so n counts SEL. For CODE, NAME, ATIVO
    // in single choice n is 2 and columns 1 and 2 show; for SEL, CODE, NAME, ATIVO n is 3 and
    // again columns 1 and 2 show. The column that the loop above bound to ATIVO is cleared, which
    // is right only while the flag is the statement's last column.
    const int n = ComboBox1->count();
    const int firstHidden = multipla_ ? n : n + 1;
    for (int i = 1; i <= ColLastText; ++i) {
        kui::GridColumn &c = cols[size_t(i)];
        c.visible = i < firstHidden;
        if (!c.visible) {
            c.fieldName.clear();
            c.title.clear();
        }
    }
    // The loop above titled this column SEL, but a 24-wide check box column carries no heading.
    if (multipla_)
        cols[ColSelecionado].title.clear();
    cxGrid1DBTableView1->applyColumns();

    // Up to three fields share the grid's width; from four on each column takes its best fit. SEL
    // is counted, so with multiple selection three columns beside the ticks already make four.
    if (n > 3) {
        cxGrid1DBTableView1->setColumnAutoWidth(false);
        cxGrid1DBTableView1->applyBestFit();
    } else {
        cxGrid1DBTableView1->setColumnAutoWidth(true);
    }

    // sel was found before the flag entry was removed, so it is one too high when SEL stood after
    // the flag. With the flag at 2 and SEL at 4, SEL is now at 3.
    if (sel >= 0)
        ComboBox1->removeItem(sel < ativo || ativo < 0 ? sel : sel - 1);
    // DefaultField is 1-based over the list without SEL and the flag. For SEL, CODE, NAME, ATIVO
    // the entries are CODE and NAME, and the default 2 selects NAME. A value of 0 gives index -1,
    // which leaves nothing selected.
    ComboBox1->setCurrentIndex(p.DefaultField.toInt() - 1);
    ComboBox2->setCurrentIndex(p.DefaultOperator.toInt() - 1);
}

// Errors while preparing or collecting do not reach the caller; they end as a null result, unlike
// openWrapped in PesquisaComposta, which rethrows.
std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::Open()
{
    try {
        prepare();
    } catch (...) {
        // The caller only learns that nothing was chosen.
        LimpaParametros();
        Query->close();
        return nullptr;
    }

    std::unique_ptr<QStringList> result;
    if (showModal() == kui::mrOk) {
        try {
            result = collect();
        } catch (...) {
            // Half a result is no result.
            result.reset();
        }
    }
    // Comes after collect, which still needs ResultField and the open rows.
    LimpaParametros();
    Query->close();
    return result;
}

// With multiple selection the result is a list even when it is empty, for no rows or no ticks;
// null is kept for a closed query. In single choice an accepted dialog without a current row also
// gives null.
std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::collect()
{
    auto list = std::make_unique<QStringList>();
    if (!Query->active())
        return nullptr;
    const int rf = parametrosPesquisa.ResultField.toInt();
    if (multipla_) {
        Query->first();
        if (Query->isEmpty())
            return list;
        // Stepping once from the first row and landing on the end tells a single row apart without
        // counting. Such a row is returned even if it is not ticked, which is what a search that
        // accepts its only row relies on.
        Query->next();
        const bool single = Query->eof();
        Query->first();
        if (single) {
            // No -1 here: SEL takes index 0, so ResultField 1 is field 1, the first column after
            // it.
            list->append(Query->field(rf).asString());
            return list;
        }
        kdata::Field &sel = Query->fieldByName(kSel);
        // Only the value 1 counts as a tick; the texts come out in the order of the rows.
        for (Query->first(); !Query->eof(); Query->next())
            if (sel.asInteger() == 1)
                list->append(Query->field(rf).asString());
        return list;
    }
    if (Query->recNo() < 1)
        return nullptr;
    // Without SEL the 1-based ResultField becomes a 0-based index, so 1 reads field 0.
    list->append(Query->field(rf - 1).asString());
    return list;
}

// Runs at each showing. The word from the previous use is not cleared, only selected so that
// typing replaces it, and the search queued below applies it. The boxes go back to active rows
// only.
void TF_PesquisaGlobal5Report::FormShow()
{
    Word_Search->setFocus(Qt::OtherFocusReason);
    Word_Search->selectAll();
    chkAtivos->setChecked(true);
    chkInativos->setChecked(false);
    // Searched once the modal loop runs: a single row found accepts the dialog,
    // which cannot end a loop that has not started yet.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The dialog may have been closed before the queued call arrives. The call comes from
            // the event loop, outside the guard around FormShow, and so needs its own.
            if (isVisible())
                kui::guard(this, [this] { B_LocalizaClick(); });
        },
        Qt::QueuedConnection);
}

void TF_PesquisaGlobal5Report::B_OKClick() { setModalResult(kui::mrOk); }

void TF_PesquisaGlobal5Report::B_CancelaClick() { setModalResult(kui::mrCancel); }

// Leaves by kdata::Abort when several rows are found, so a step that must follow the search
// belongs in a caller that catches it, as Localizar2Click does.
void TF_PesquisaGlobal5Report::B_LocalizaClick()
{
    const bool ativoShown = activePanelShown();
    if (ativoShown && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        kui::messageBox(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
                        kui::MsgKind::Information, kui::mbOK);
        // Leaves the statement and the rows on screen as they were.
        return;
    }
    kui::WaitCursor wait;
    QStringList sql = wrappedLines();
    const CaseMode mode = RadioMinuscula->isChecked() ? CaseMode::Minusculas
        : RadioIdentico->isChecked()                  ? CaseMode::Identico
                                                      : CaseMode::Maiusculas;
    ReplaceSearchLine(sql, SearchLine(ComboBox1->currentText(), ComboBox2->currentText(), Word_Search->text(), mode));
    // The condition starts with AND and goes in as the last line, so it depends on the search line
    // having opened a WHERE clause and on no ORDER BY text standing before it. Only active gives =
    // 1, only inactive gives = 0, and both ticked add no restriction.
    if (ativoShown) {
        const QString &campo = parametrosPesquisa.nomeCampoAtivo;
        if (chkAtivos->isChecked() && !chkInativos->isChecked())
            sql << QStringLiteral(" AND ") + campo + QStringLiteral(" = 1 ");
        else if (chkInativos->isChecked() && !chkAtivos->isChecked())
            sql << QStringLiteral(" AND ") + campo + QStringLiteral(" = 0 ");
        else
            sql << QString();
    }
    // Ticks live only in the rows being closed here, so after a new search SEL again holds what
    // the statement selects.
    Query->close();
    Query->setSql(sql);
    Query->open();

    AcceptSingleRow(*Query, B_OK);
}

void TF_PesquisaGlobal5Report::Localizar2Click()
{
    try {
        B_LocalizaClick();
    } catch (const kdata::Abort &) {
        // Several rows: the user picks in the grid.
    }
    if (isVisible())
        cxGrid1DBTableView1->table()->setFocus(Qt::OtherFocusReason);
}

// Walks all rows of the open query and writes SEL in each. The statement must therefore supply a
// SEL column, which holds for multiple selection, the only mode that shows the buttons calling
// this.
void TF_PesquisaGlobal5Report::tickRows(Tick how)
{
    if (!Query->active() || Query->isEmpty())
        return;
    // The loop ends past the last row; the bookmark takes the user back to the row they were on.
    const kdata::Query::Bookmark mark = Query->bookmark();
    kdata::Field &sel = Query->fieldByName(kSel);
    for (Query->first(); !Query->eof(); Query->next()) {
        Query->edit();
        switch (how) {
        case Tick::All: sel.setValue(1); break;
        case Tick::None: sel.setValue(0); break;
        // Any non-zero value counts as ticked and becomes 0.
        case Tick::Invert: sel.setValue(sel.asInteger() != 0 ? 0 : 1); break;
        }
        Query->post();
    }
    Query->gotoBookmark(mark);
}

void TF_PesquisaGlobal5Report::B_SelecionarTodosClick() { tickRows(Tick::All); }

void TF_PesquisaGlobal5Report::B_DesmarcarTodosClick() { tickRows(Tick::None); }

void TF_PesquisaGlobal5Report::B_InverterSelecaoClick() { tickRows(Tick::Invert); }

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick()
{
    if (!Query->active() || Query->isEmpty())
        return;
    // collect looks only at ticks when there are several rows, so the row clicked has to be ticked
    // before accepting. Rows ticked earlier are returned along with it.
    if (multipla_) {
        Query->edit();
        Query->fieldByName(kSel).setValue(1);
        Query->post();
    }
    B_OK->click();
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1CustomDrawCell(const kui::CellInfo &info, kui::CellStyle &style)
{
    // Returning here lets the selection colours win: an inactive row shows red only while it is
    // not selected.
    if (info.selected) {
        style.text = Qt::white;
        style.background = QColor(10, 36, 106);
        return;
    }
    style.text = Qt::black;
    // Whatever does not read as 1 is drawn red, not just 0. Without the flag panel the text stays
    // black.
    if (activePanelShown() && !campoAtivo_.isEmpty()
        && kui::QueryModel::valueText(info.value(campoAtivo_)) != QStringLiteral("1"))
        style.text = Qt::red;
}

}   // namespace kuvra
