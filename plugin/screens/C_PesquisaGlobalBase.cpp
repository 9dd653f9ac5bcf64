/*
 * Builds the common lookup form and runs it: openWrapped puts the caller's statement inside an
 * outer SELECT, opens it, shows the dialog and returns one value of the accepted row. Searches and
 * title clicks edit the statement held by Query and reopen it through openQuery, so each keeps
 * what the other has set. Derived classes supply the operators and the menu items, and adjust the
 * form through setSearchOffered, prepareFieldList and afterQueryOpen.
 */
#include "screens/C_PesquisaGlobalBase.h"

#include "platform/ui/controls.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/guard.h"
#include "platform/ui/toolkit.h"
#include "screens/C_PesquisaWidgets.h"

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

    // The handTo calls give the form its pointers to the buttons and search controls, so both must
    // precede the handlers below. The order of building is also the order on screen from top to
    // bottom.
    LookupToolBar bar;
    bar.build(this, layout);
    bar.handTo(*this);

    SearchPanel search;
    search.build(this, layout, operators);
    search.handTo(*this);

    DBGrid1 = new kui::DBGrid(this);
    registerComponent(DBGrid1, QStringLiteral("TDBGrid"), QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setReadOnly(true);
    DBGrid1->setRowSelect(true);
    layout->addWidget(DBGrid1, 1);

    // Left without items: a derived class adds its own, as their captions and shortcuts differ.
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

// All opens go through here, so that afterQueryOpen can reapply its column settings each time the
// rows are fetched again.
void PesquisaComposta::openQuery()
{
    Query->open();
    afterQueryOpen();
}

// Column and operator numbers are 1-based. A failure closes the query and is rethrown to the
// caller; cancelling gives a null variant.
QVariant PesquisaComposta::openWrapped(const QString &sql, int resultField, int defaultField, int defaultOperator,
                                       pgStyle style, const QString &orderField)
{
    try {
        Query->close();
        QStringList lines;
        lines << QStringLiteral("SELECT * FROM (");
        lines << sql.split(QLatin1Char('\n'));
        lines << QStringLiteral(")") << QString::fromUtf8(kMarkerWhere) << QString::fromUtf8(kMarkerOrderBy);
        // A name made only of blanks counts as no ordering.
        if (!orderField.trimmed().isEmpty())
            lines << QStringLiteral("ORDER BY ") + QuotedName(orderField.trimmed());
        Query->setSql(lines);
        openQuery();

        if (style == pgWordSearch) {
            setSearchOffered(true);
            ComboBox1->clear();
            ComboBox1->addItems(Query->fieldNames());
            // Must come before prepareFieldList, so defaultField counts the statement's columns as
            // the caller wrote them, including those a derived class then drops from the list.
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
        // Accepting an empty list leaves no current row, and the result stays null. resultField 1
        // reads field 0.
        if (r == kui::mrOk && Query->active() && Query->recNo() > 0)
            result = Query->field(resultField - 1).value();
    } catch (...) {
        Query->close();
        throw;
    }
    Query->close();
    return result;
}

// Starts from the statement now in Query rather than from the caller's text, so an ordering chosen
// by a title click survives the search.
void PesquisaComposta::runSearch()
{
    kui::WaitCursor wait;
    QStringList sql = Query->sql();
    ReplaceSearchLine(sql,
                      SearchLine(ComboBox1->currentText(), ComboBox2->currentText(), Word_Search->text(), caseMode()));
    Query->setSql(sql);
    openQuery();
}

// Ends the showModal call in openWrapped, which then reads the current row.
void PesquisaComposta::B_OKClick() { setModalResult(kui::mrOk); }

void PesquisaComposta::B_CancelaClick() { setModalResult(kui::mrCancel); }

void PesquisaComposta::DBGrid1DblClick() { B_OK->click(); }

// Only the ordering is replaced; the condition of the last search remains in the statement.
void PesquisaComposta::DBGrid1TitleClick(int column)
{
    kui::WaitCursor wait;
    QStringList sql = Query->sql();
    ReplaceOrdering(sql, DBGrid1->queryModel()->columnFieldName(column));
    Query->setSql(sql);
    openQuery();
}

}   // namespace kuvra
