/*
 * Lists the banks in a read-only table that is filled again each time the dialog is shown. The
 * constructor only prepares the query and the widgets; showEvent then leads to FormShow, which
 * runs the query and copies its rows into the grid. Both loading and closing go through
 * kui::guard.
 */
#include "banks/U_Banco.h"

#include "platform/ui/guard.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kuvra {

TF_Banco::TF_Banco(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Banco"));
    setWindowTitle(QStringLiteral("Banco"));
    resize(640, 420);
    Q_Banco = new kdata::Query(this);
    Q_Banco->setObjectName(QStringLiteral("Q_Banco"));
    Q_Banco->setDatabaseName(QStringLiteral("Data_Base"));
    // FormShow reads these columns by position, so their order must stay that of the grid's header
    // labels.
    Q_Banco->setSql(QStringLiteral("SELECT /*PRG# 3466*/ B.CODIGO_BANCO, B.NOME, B.HOME_PAGE FROM KUVRA_FIN.BANCO B ORDER BY B.CODIGO_BANCO"));
    DS_Banco = new kdata::DataSource(this);
    DS_Banco->setObjectName(QStringLiteral("DS_Banco"));
    DS_Banco->setDataSet(Q_Banco);

    auto *layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setColumnCount(3);
    grid_->setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("Home page")});
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid_);
    auto *sair = new QPushButton(QStringLiteral("&Sair"), this);
    sair->setObjectName(QStringLiteral("B_Sair"));
    layout->addWidget(sair);
    connect(sair, &QPushButton::clicked, this, [this] { kui::guard(this, [this] { close(); }); });
}

void TF_Banco::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    kui::guard(this, [this] { FormShow(); });
}

void TF_Banco::FormShow()
{
    // The dialog can be shown repeatedly, so the query is reopened and the old rows are removed
    // first.
    Q_Banco->close();
    Q_Banco->open();
    grid_->setRowCount(0);
    for (Q_Banco->first(); !Q_Banco->eof(); Q_Banco->next()) {
        const int r = grid_->rowCount();
        grid_->insertRow(r);
        for (int c = 0; c < 3; ++c)
            grid_->setItem(r, c, new QTableWidgetItem(Q_Banco->field(c).asString()));
    }
}

}  // namespace kuvra
