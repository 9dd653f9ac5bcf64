/*
 * Builds a lookup dialog that wraps a caller's SELECT in an outer query, shows its rows in a grid
 * and returns one field of the chosen row. openWrapped drives it: it writes the SQL with two
 * marker lines, opens Query, sets up the search controls and runs the dialog modally. Meanwhile
 * runSearch and DBGrid1TitleClick rewrite that same SQL and reopen it, so Query's text is the
 * state they share.
 */
#include "screens/C_PesquisaGlobalBase.h"

#include "platform/ui/controls.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/guard.h"
#include "platform/ui/toolkit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kuvra {

PesquisaComposta::PesquisaComposta(const QString &formName, const QStringList &operators, QWidget *parent)
    : kui::Form(parent)
{
    setObjectName(formName);
    setCaption(QStringLiteral("Pesquisa "));
    setModal(true);
    setClientSize(600, 420);

    Query = new kdata::Query(this);
    Query->setDatabaseName(QStringLiteral("Data_Base"));
    registerComponent(Query, QStringLiteral("TQuery"), QStringLiteral("Query"));
    DataSource1 = new kdata::DataSource(this);
    DataSource1->setDataSet(Query);
    registerComponent(DataSource1, QStringLiteral("TDataSource"), QStringLiteral("DataSource1"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new kui::ToolBar(this);
    ToolBar1->setColor(Qt::white);
    registerComponent(ToolBar1, QStringLiteral("TToolBar"), QStringLiteral("ToolBar1"));
    B_OK = new kui::SpeedButton(QStringLiteral("&OK"), QString(), ToolBar1);
    registerComponent(B_OK, QStringLiteral("TSpeedButton"), QStringLiteral("B_OK"));
    B_Cancela = new kui::SpeedButton(QStringLiteral("&Cancela"), QString(), ToolBar1);
    registerComponent(B_Cancela, QStringLiteral("TSpeedButton"), QStringLiteral("B_Cancela"));
    ToolBar1->addControl(B_OK);
    ToolBar1->addControl(B_Cancela);
    layout->addWidget(ToolBar1);

    Panel1 = new kui::Panel(this);
    registerComponent(Panel1, QStringLiteral("TPanel"), QStringLiteral("Panel1"));
    auto *pl = new QHBoxLayout(Panel1);
    ComboBox1 = new QComboBox(Panel1);
    registerComponent(ComboBox1, QStringLiteral("TComboBox"), QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->addItems(operators);
    registerComponent(ComboBox2, QStringLiteral("TComboBox"), QStringLiteral("ComboBox2"));
    Word_Search = new QLineEdit(Panel1);
    registerComponent(Word_Search, QStringLiteral("TEdit"), QStringLiteral("Word_Search"));
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    registerComponent(RadioMaiuscula, QStringLiteral("TRadioButton"), QStringLiteral("RadioMaiuscula"));
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    registerComponent(RadioMinuscula, QStringLiteral("TRadioButton"), QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    registerComponent(RadioIdentico, QStringLiteral("TRadioButton"), QStringLiteral("RadioIdentico"));
    // The three radio buttons share Panel1 as parent, so Qt keeps them exclusive; this one holds
    // until the user picks another.
    RadioMaiuscula->setChecked(true);
    pl->addWidget(ComboBox1);
    pl->addWidget(ComboBox2);
    pl->addWidget(Word_Search, 1);
    pl->addWidget(RadioMaiuscula);
    pl->addWidget(RadioMinuscula);
    pl->addWidget(RadioIdentico);
    layout->addWidget(Panel1);

    DBGrid1 = new kui::DBGrid(this);
    registerComponent(DBGrid1, QStringLiteral("TDBGrid"), QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setReadOnly(true);
    DBGrid1->setRowSelect(true);
    layout->addWidget(DBGrid1, 1);

    PopupMenu1 = new kui::PopupMenu(this);
    registerComponent(PopupMenu1, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu1"));
    setPopupMenu(PopupMenu1);

    B_OK->onClick = [this] { kui::guard(B_OK, [this] { B_OKClick(); }); };
    B_Cancela->onClick = [this] { kui::guard(B_Cancela, [this] { B_CancelaClick(); }); };
    DBGrid1->onDblClick = [this] { kui::guard(DBGrid1, [this] { DBGrid1DblClick(); }); };
    DBGrid1->onTitleClick = [this](int column) { kui::guard(DBGrid1, [this, column] { DBGrid1TitleClick(column); }); };
}

PesquisaComposta::~PesquisaComposta() = default;

CaseMode PesquisaComposta::caseMode() const
{
    if (RadioMinuscula->isChecked())
        return CaseMode::Minusculas;
    if (RadioIdentico->isChecked())
        return CaseMode::Identico;
    return CaseMode::Maiusculas;
}

// The first opening, a search and a new ordering all come through here, so afterQueryOpen follows
// each of them; it is skipped when open throws.
void PesquisaComposta::openQuery()
{
    Query->open();
    afterQueryOpen();
}

// The field and operator numbers count from 1. An empty QVariant comes back when the dialog is
// cancelled or there is no current row.
QVariant PesquisaComposta::openWrapped(const QString &sql, int resultField, int defaultField, int defaultOperator,
                                       pgStyle style, const QString &orderField)
{
    try {
        Query->close();
        QStringList lines;
        // The caller's SELECT becomes a subquery, so a search or ordering can work on its result
        // columns without touching its own clauses. The closing parenthesis has a line to itself,
        // so a line comment ending the caller's text cannot swallow it.
        lines << QStringLiteral("SELECT * FROM (");
        lines << sql.split(QLatin1Char('\n'));
        lines << QStringLiteral(")") << QString::fromUtf8(kMarkerWhere) << QString::fromUtf8(kMarkerOrderBy);
        if (!orderField.trimmed().isEmpty())
            lines << QStringLiteral("ORDER BY ") + QuotedName(orderField.trimmed());
        Query->setSql(lines);
        openQuery();

        if (style == pgWordSearch) {
            setSearchOffered(true);
            ComboBox1->clear();
            // The names come from the result just opened, so this cannot move ahead of openQuery.
            ComboBox1->addItems(Query->fieldNames());
            // defaultField 1 selects index 0; 0 gives -1, which leaves the combo with nothing
            // selected.
            ComboBox1->setCurrentIndex(defaultField - 1);
            prepareFieldList();
            ComboBox2->setCurrentIndex(defaultOperator - 1);
            flagWordSearch_ = 1;
        } else {
            setSearchOffered(false);
            flagWordSearch_ = 0;
        }
    } catch (...) {
        Query->close();
        throw;
    }

    QVariant result;
    const int r = showModal();
    try {
        // OK can be pressed on an empty result, hence the recNo test. The value must be taken
        // before Query is closed.
        if (r == kui::mrOk && Query->active() && Query->recNo() > 0)
            result = Query->field(resultField - 1).value();
    } catch (...) {
        Query->close();
        throw;
    }
    Query->close();
    return result;
}

// Starts from the SQL that Query holds now, not from the caller's, so an ordering chosen by an
// earlier title click is still in the lines passed on.
void PesquisaComposta::runSearch()
{
    kui::WaitCursor wait;
    QStringList sql = Query->sql();
    ReplaceSearchLine(sql, SearchLine(ComboBox1->currentText(), ComboBox2->currentText(), Word_Search->text(), caseMode()));
    Query->setSql(sql);
    openQuery();
}

void PesquisaComposta::B_OKClick() { setModalResult(kui::mrOk); }

void PesquisaComposta::B_CancelaClick() { setModalResult(kui::mrCancel); }

// Goes through the button, so a double click leaves the dialog by the same path as OK.
void PesquisaComposta::DBGrid1DblClick() { B_OK->click(); }

void PesquisaComposta::DBGrid1TitleClick(int column)
{
    kui::WaitCursor wait;
    QStringList sql = Query->sql();
    // The grid's model turns the column index into a field name. A search already applied is still
    // in the lines handed over here.
    ReplaceOrdering(sql, DBGrid1->queryModel()->columnFieldName(column));
    Query->setSql(sql);
    openQuery();
}

}  // namespace kuvra
