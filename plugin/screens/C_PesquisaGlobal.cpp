/*
 * Runs a modal lookup over a statement supplied by the caller and returns one column of the row
 * the user accepts. Open binds the search word, opens the query, shows the window and copies the
 * accepted row before closing the query again. While the window is up, the button, F3 and Enter in
 * the search panel all lead to the same bind and reopen, and a click on a column title rewrites
 * the statement's order. The single instance keeps its state between uses, so callers set the
 * statement, ResultField and WordSearch before each Open.
 */
#include "screens/C_PesquisaGlobal.h"

#include "data/shared_routines.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/guard.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"
#include "screens/C_PesquisaGlobalCompose.h"
#include "screens/C_PesquisaWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kuvra {

TF_PesquisaGlobal *F_PesquisaGlobal = nullptr;

// Works in three stages: join the current lines into one text, have OrderedStatementText produce
// the ordered version, then swap it in and reopen. The old lines and parameter values are kept
// until the new statement has opened. Does nothing without a grid or dataset.
void OrdenaGridPorTitulo(kui::DBGrid *grid, int column)
{
    kdata::Query *q = grid ? grid->dataSet() : nullptr;
    if (!q)
        return;
    kui::WaitCursor wait;
    const QStringList previous = q->sql();
    QString text;
    // The loop variable is a copy, so trimming it leaves previous intact for the restore further
    // down.
    for (QString line : previous) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        text += line + QStringLiteral("\r\n");
    }
    // Copied by value before setSql is called, so the values survive whatever the new text does to
    // the query's parameter list.
    const std::vector<kdata::Param> kept = q->params();
    // Matches by name, not by position; a parameter that the current statement lacks is skipped.
    auto restoreParams = [&] {
        for (const kdata::Param &p : kept)
            if (kdata::Param *np = q->findParam(p.name)) {
                np->type = p.type;
                np->value = p.value;
            }
    };

    QString ordered = OrderedStatementText(text, grid->queryModel()->columnFieldName(column));
    ordered.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    try {
        q->setSql(ordered);
        restoreParams();
        q->close();
        q->open();
    } catch (const std::exception &) {
        kui::messageBox(QStringLiteral("Erro no filtro!"), kui::MsgKind::Error, kui::mbOK);
        // Text first, then parameters, then the reopen: the values can only be put back once the
        // statement that names them is in place. If this reopen fails as well, its own exception
        // leaves the function instead of Abort.
        q->setSql(previous);
        restoreParams();
        q->close();
        q->open();
        // The old rows are showing again, but the caller's remaining steps must not run as if the
        // sort had worked.
        throw kdata::Abort();
    }
}

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget *parent) : kui::Form(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
    setCaption(QStringLiteral("Pesquisa "));
    setModal(true);
    setClientSize(560, 400);

    Query = new kdata::Query(this);
    Query->setDatabaseName(QStringLiteral("Data_Base"));
    registerComponent(Query, QStringLiteral("TQuery"), QStringLiteral("Query"));
    DataSource1 = new kdata::DataSource(this);
    DataSource1->setDataSet(Query);
    registerComponent(DataSource1, QStringLiteral("TDataSource"), QStringLiteral("DataSource1"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    LookupToolBar bar;
    // B_OK and B_Cancela get their values from this bar and are used further down, so it has to be
    // built before the handlers are bound.
    bar.build(this, layout);
    bar.handTo(*this);

    Panel1 = new kui::Panel(this);
    registerComponent(Panel1, QStringLiteral("TPanel"), QStringLiteral("Panel1"));
    // The word on a line of its own: beside the mode choices it had no room left.
    auto *pv = new QVBoxLayout(Panel1);
    auto *pl = new QHBoxLayout;
    auto *modes = new QHBoxLayout;
    pv->addLayout(pl);
    pv->addLayout(modes);
    Word_Search = new QLineEdit(Panel1);
    registerComponent(Word_Search, QStringLiteral("TEdit"), QStringLiteral("Word_Search"));
    Label1 = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
    registerComponent(Label1, QStringLiteral("TLabel"), QStringLiteral("Label1"));
    RadioButton1 = new QRadioButton(QStringLiteral("Conteúdo"), Panel1);
    registerComponent(RadioButton1, QStringLiteral("TRadioButton"), QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("Iniciado por"), Panel1);
    registerComponent(RadioButton2, QStringLiteral("TRadioButton"), QStringLiteral("RadioButton2"));
    RadioButton3 = new QRadioButton(QStringLiteral("Finalizado por"), Panel1);
    registerComponent(RadioButton3, QStringLiteral("TRadioButton"), QStringLiteral("RadioButton3"));
    // The three buttons share Panel1 as parent, so Qt keeps them exclusive. Nothing resets the
    // choice later, so a mode picked in one lookup is still set in the next.
    RadioButton1->setChecked(true);
    B_Pesquisa = new kui::SpeedButton(QStringLiteral("&Pesquisar"), QString(), Panel1);
    registerComponent(B_Pesquisa, QStringLiteral("TSpeedButton"), QStringLiteral("B_Pesquisa"));
    pl->addWidget(Word_Search, 1);
    pl->addWidget(B_Pesquisa);
    modes->addWidget(Label1);
    modes->addWidget(RadioButton1);
    modes->addWidget(RadioButton2);
    modes->addWidget(RadioButton3);
    modes->addStretch(1);
    layout->addWidget(Panel1);

    DBGrid1 = new kui::DBGrid(this);
    registerComponent(DBGrid1, QStringLiteral("TDBGrid"), QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setReadOnly(true);
    DBGrid1->setRowSelect(true);
    layout->addWidget(DBGrid1, 1);

    // The grid's menu: accept, search and cancel while the grid has the focus.
    PopupMenu1 = new kui::PopupMenu(this);
    registerComponent(PopupMenu1, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu1"));
    OK1 = PopupMenu1->addItem(QStringLiteral("&OK"), QStringLiteral("Enter"));
    registerComponent(OK1, QStringLiteral("TMenuItem"), QStringLiteral("OK1"));
    Pesquisar1 = PopupMenu1->addItem(QStringLiteral("&Pesquisar"), QStringLiteral("F3"));
    registerComponent(Pesquisar1, QStringLiteral("TMenuItem"), QStringLiteral("Pesquisar1"));
    Cancela1 = PopupMenu1->addItem(QStringLiteral("Cancela"), QStringLiteral("Esc"));
    registerComponent(Cancela1, QStringLiteral("TMenuItem"), QStringLiteral("Cancela1"));
    PopupMenu1->attachTo(DBGrid1);
    // The search panel's menu: Enter searches and moves to the grid.
    PopupMenu2 = new kui::PopupMenu(this);
    registerComponent(PopupMenu2, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu2"));
    Localizar1 = PopupMenu2->addItem(QStringLiteral("&Localizar"), QStringLiteral("Enter"));
    registerComponent(Localizar1, QStringLiteral("TMenuItem"), QStringLiteral("Localizar1"));
    PopupMenu2->attachTo(Panel1);

    B_OK->onClick = [this] { kui::guard(B_OK, [this] { B_OKClick(); }); };
    B_Cancela->onClick = [this] { kui::guard(B_Cancela, [this] { B_CancelaClick(); }); };
    B_Pesquisa->onClick = [this] { kui::guard(B_Pesquisa, [this] { B_PesquisaClick(); }); };
    // The menu items are tied to the buttons and not to handlers of their own, so a change to a
    // button's onClick also covers its shortcut.
    OK1->performs(B_OK);
    Cancela1->performs(B_Cancela);
    Pesquisar1->performs(B_Pesquisa);
    Localizar1->onClick = [this] { kui::guard(Localizar1, [this] { Localizar1Click(); }); };
    DBGrid1->onDblClick = [this] { kui::guard(DBGrid1, [this] { DBGrid1DblClick(); }); };
    DBGrid1->onTitleClick = [this](int column) { kui::guard(DBGrid1, [this, column] { DBGrid1TitleClick(column); }); };
    onShow = [this] { kui::guard(this, [this] { FormShow(); }); };
}

TF_PesquisaGlobal::~TF_PesquisaGlobal() = default;

// Turns the word into a LIKE pattern by mode. For the word ABC, "Conteúdo" gives %ABC%, "Iniciado
// por" ABC% and "Finalizado por" %ABC. An empty word leaves only the wildcards, %% or %. The
// statement must contain the WordSearch parameter, so Open calls this only when WordSearch is set.
void TF_PesquisaGlobal::bindWord()
{
    const QString word = UpperSearchWord(Word_Search->text().trimmed());
    QString value;
    if (RadioButton2->isChecked())
        value = word + QLatin1Char('%');
    else if (RadioButton3->isChecked())
        value = QLatin1Char('%') + word;
    else
        value = QLatin1Char('%') + word + QLatin1Char('%');
    Query->paramByName(QStringLiteral("WordSearch")).setAsString(value);
}

// The query has to be closed and opened again for a newly bound parameter value to affect the
// rows.
void TF_PesquisaGlobal::reopen()
{
    Query->close();
    Query->open();
}

QVariant TF_PesquisaGlobal::Open()
{
    // What showing does, done before the window appears so that a failure ends Open.
    try {
        Pesquisar1->setEnabled(WordSearch);
        // The word is cleared before bindWord, so each lookup starts with the wildcards alone and
        // not with the previous search.
        Word_Search->clear();
        Panel1->setVisible(WordSearch);
        if (WordSearch)
            bindWord();
        reopen();
    } catch (...) {
        Query->close();
        throw;
    }

    QVariant result;
    const int r = showModal();
    try {
        // OK can also be pressed on an empty result, or after a search that closed the query and
        // failed to open it; both return a null variant. In those cases, as on cancel, Results
        // keeps the row accepted earlier.
        if (r == kui::mrOk && Query->active() && Query->recNo() > 0) {
            // ResultField counts from 1 and field() from 0, so the default of 1 reads field 0.
            result = Query->field(ResultField - 1).value();
            const int n = Query->fieldCount();
            Results.resize(n);
            for (int i = 0; i < n; ++i)
                Results[i] = Query->field(i).value();
        }
    } catch (...) {
        Query->close();
        throw;
    }
    // Closed only after the values have been copied out, since they are read from the current row.
    Query->close();
    return result;
}

// With 3 columns, 1 to 3 are valid and map to positions 0 to 2. Before a first accepted row
// Results is empty, so every index throws.
QVariant TF_PesquisaGlobal::GetResults(int i) const
{
    if (i < 1 || i > Results.size())
        throw kdata::DataError(QStringLiteral("GetResults: índice %1 fora de 1 a %2.").arg(i).arg(Results.size()));
    return Results.at(i - 1);
}

void TF_PesquisaGlobal::FormShow()
{
    if (WordSearch)
        Word_Search->setFocus(Qt::OtherFocusReason);
    else
        DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TF_PesquisaGlobal::B_OKClick() { setModalResult(kui::mrOk); }

void TF_PesquisaGlobal::B_CancelaClick() { setModalResult(kui::mrCancel); }

void TF_PesquisaGlobal::B_PesquisaClick()
{
    kui::WaitCursor wait;
    bindWord();
    reopen();
}

// An exception from the search skips the focus change, leaving the user in the search panel. After
// a successful one the grid's own menu applies, so a second Enter accepts the row.
void TF_PesquisaGlobal::Localizar1Click()
{
    B_PesquisaClick();
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TF_PesquisaGlobal::DBGrid1DblClick() { B_OK->click(); }

void TF_PesquisaGlobal::DBGrid1TitleClick(int column) { OrdenaGridPorTitulo(DBGrid1, column); }

}   // namespace kuvra
