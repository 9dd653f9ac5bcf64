/*
 * Extends the shared line and column dialog with a lookup for the number of year digits, written
 * to ANO_QUANTIDADE_CASAS of the bank row. The two choices come from a constant query that is
 * opened on each show, not in the constructor, and their texts are translated after the list is
 * filled.
 */
#include "banks/U_Detalhe_Banco_Cheque_Ano.h"

#include "platform/ui/dbcontrols.h"

#include <QGridLayout>
#include <QLabel>

namespace kuvra {

TF_Detalhe_Banco_Cheque_Ano::TF_Detalhe_Banco_Cheque_Ano(kdata::DataSource *dsBanco, QWidget *parent)
    : TDetalheBancoCheque(dsBanco, QStringLiteral("F_Detalhe_Banco_Cheque_Ano"),
                          QT_TRANSLATE_NOOP("TDetalheBancoCheque", "Detalhes do Ano..."), QStringLiteral("LINHA_ANO"),
                          QStringLiteral("COLUNA_ANO"), parent)
{
    Q_Caracteres = new kdata::Query(this);
    registerComponent(Q_Caracteres, QStringLiteral("TQuery"), QStringLiteral("Q_Caracteres"));
    Q_Caracteres->setDatabaseName(QStringLiteral("Data_Base"));
    Q_Caracteres->setSql(QStringList{QStringLiteral("select 4 codigo, '4 - AAAA' descricao from dual"),
                                     QStringLiteral("union all"),
                                     QStringLiteral("select 2 codigo, '2 - AA' descricao from dual")});
    DS_Caracteres = new kdata::DataSource(this);
    registerComponent(DS_Caracteres, QStringLiteral("TDataSource"), QStringLiteral("DS_Caracteres"));
    DS_Caracteres->setDataSet(Q_Caracteres);

    Label3 = new QLabel(Client);
    registerComponent(Label3, QStringLiteral("TLabel"), QStringLiteral("Label3"));
    DBLookupComboBox1 = new kui::DBLookupComboBox(Client);
    registerComponent(DBLookupComboBox1, QStringLiteral("TDBLookupComboBox"), QStringLiteral("DBLookupComboBox1"));
    // The list shows DESCRICAO but stores CODIGO: picking "2 - AA" puts 2 into the bank row.
    DBLookupComboBox1->keyField = QStringLiteral("CODIGO");
    DBLookupComboBox1->listField = QStringLiteral("DESCRICAO");
    DBLookupComboBox1->setListSource(DS_Caracteres);
    DBLookupComboBox1->setDataSource(DS_Banco);
    DBLookupComboBox1->setDataField(QStringLiteral("ANO_QUANTIDADE_CASAS"));
    DBLookupComboBox1->setMinimumWidth(120);
    Label3->setBuddy(DBLookupComboBox1);
    grade->addWidget(Label3, 2, 0);
    grade->addWidget(DBLookupComboBox1, 2, 1);
    Traduz();
    // Comes after Traduz, which links line to column; this adds the lookup as the third stop.
    setTabOrder(AdrockDBSpinEdit2, DBLookupComboBox1);
}

void TF_Detalhe_Banco_Cheque_Ano::Retranslate()
{
    TDetalheBancoCheque::Retranslate();
    Label3->setText(TrCheque("Qtd. Caracteres"));
}

void TF_Detalhe_Banco_Cheque_Ano::FormShow()
{
    // Calls TF_Single_Form directly, passing over the shared dialog's FormShow, because the focus
    // is set at the end, once the list is ready.
    TF_Single_Form::FormShow();
    Q_Caracteres->close();
    Q_Caracteres->open();
    // Needs the query open. It also brings back the Portuguese texts, so the loop below translates
    // from the source again on a second show.
    DBLookupComboBox1->refreshList();
    // "AAAA" is the year's letters in Portuguese; the list speaks the window's language
    for (int i = 0; i < DBLookupComboBox1->count(); ++i)
        DBLookupComboBox1->setItemText(i, TrCheque(DBLookupComboBox1->itemText(i).toUtf8().constData()));
    AdrockDBSpinEdit1->setFocus(Qt::OtherFocusReason);
}

}   // namespace kuvra
