/*
 * Extends the shared line and column dialog with a text edit bound to DESCRICAO_VENCIMENTO of the
 * same bank row. The extra widgets are created before Traduz, because Retranslate sets the text of
 * Label3 and needs it to exist.
 */
#include "banks/U_Detalhe_Banco_Cheque_Vencimento.h"

#include "platform/ui/dbcontrols.h"

#include <QGridLayout>
#include <QLabel>

namespace kuvra {

TF_Detalhe_Banco_Cheque_Vencimento::TF_Detalhe_Banco_Cheque_Vencimento(kdata::DataSource *dsBanco, QWidget *parent)
    : TDetalheBancoCheque(dsBanco, QStringLiteral("F_Detalhe_Banco_Cheque_Vencimento"),
                          QT_TRANSLATE_NOOP("TDetalheBancoCheque", "Detalhes Vencimento"),
                          QStringLiteral("LINHA_VENCIMENTO"), QStringLiteral("COLUNA_VENCIMENTO"), parent)
{
    // The first field takes the focus by tab order.
    focaLinha = false;
    Label3 = new QLabel(Client);
    registerComponent(Label3, QStringLiteral("TLabel"), QStringLiteral("Label3"));
    DbDescricao = new kui::DBEdit(Client);
    registerComponent(DbDescricao, QStringLiteral("TDBEdit"), QStringLiteral("DbDescricao"));
    DbDescricao->setDataSource(DS_Banco);
    DbDescricao->setDataField(QStringLiteral("DESCRICAO_VENCIMENTO"));
    DbDescricao->setMaxLength(30);
    DbDescricao->setMinimumWidth(200);
    Label3->setBuddy(DbDescricao);
    grade->addWidget(Label3, 2, 0);
    // Spans two grid columns, so the text edit can be wider than the spin edits above it.
    grade->addWidget(DbDescricao, 2, 1, 1, 2);
    Traduz();
    // Follows Traduz, which has just linked line to column, and makes the description the third
    // stop.
    setTabOrder(AdrockDBSpinEdit2, DbDescricao);
}

void TF_Detalhe_Banco_Cheque_Vencimento::Retranslate()
{
    TDetalheBancoCheque::Retranslate();
    Label3->setText(TrCheque("Descrição"));
}

}   // namespace kuvra
