/*
 * Creates the controls that several lookup dialogs have in common and decides what happens when a
 * search finds a single row. Each build creates its controls, registers them on the form under
 * fixed names and adds the container to the dialog's layout; only then do the pointers hold
 * something for handTo to copy into the dialog. AcceptSingleRow works on an open query and ends
 * the dialog's search through the same click as the user's.
 */
#include "screens/C_PesquisaWidgets.h"

#include "platform/data/dataset.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/toolkit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kuvra {

void LookupToolBar::build(kui::Form *form, QVBoxLayout *layout)
{
    ToolBar1 = new kui::ToolBar(form);
    ToolBar1->setColor(Qt::white);
    form->registerComponent(ToolBar1, QStringLiteral("TToolBar"), QStringLiteral("ToolBar1"));
    B_OK = new kui::SpeedButton(QStringLiteral("&OK"), QString(), ToolBar1);
    form->registerComponent(B_OK, QStringLiteral("TSpeedButton"), QStringLiteral("B_OK"));
    B_Cancela = new kui::SpeedButton(QStringLiteral("&Cancela"), QString(), ToolBar1);
    form->registerComponent(B_Cancela, QStringLiteral("TSpeedButton"), QStringLiteral("B_Cancela"));
    ToolBar1->addControl(B_OK);
    ToolBar1->addControl(B_Cancela);
    layout->addWidget(ToolBar1);
}

void SearchPanel::build(kui::Form *form, QVBoxLayout *layout, const QStringList &operators)
{
    Panel1 = new kui::Panel(form);
    form->registerComponent(Panel1, QStringLiteral("TPanel"), QStringLiteral("Panel1"));
    auto *pl = new QHBoxLayout(Panel1);
    ComboBox1 = new QComboBox(Panel1);
    form->registerComponent(ComboBox1, QStringLiteral("TComboBox"), QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(Panel1);
    // Filling an empty combo box makes its first item current, so the order of operators decides
    // the initial choice.
    ComboBox2->addItems(operators);
    form->registerComponent(ComboBox2, QStringLiteral("TComboBox"), QStringLiteral("ComboBox2"));
    Word_Search = new QLineEdit(Panel1);
    form->registerComponent(Word_Search, QStringLiteral("TEdit"), QStringLiteral("Word_Search"));
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    form->registerComponent(RadioMaiuscula, QStringLiteral("TRadioButton"), QStringLiteral("RadioMaiuscula"));
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    form->registerComponent(RadioMinuscula, QStringLiteral("TRadioButton"), QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    form->registerComponent(RadioIdentico, QStringLiteral("TRadioButton"), QStringLiteral("RadioIdentico"));
    // Radio buttons with the same parent exclude each other, so checking this one is enough to
    // have exactly one case mode.
    RadioMaiuscula->setChecked(true);
    pl->addWidget(ComboBox1);
    pl->addWidget(ComboBox2);
    // The stretch of 1 gives the spare width of the panel to the word; the other controls have
    // none.
    pl->addWidget(Word_Search, 1);
    pl->addWidget(RadioMaiuscula);
    pl->addWidget(RadioMinuscula);
    pl->addWidget(RadioIdentico);
    layout->addWidget(Panel1);
}

void AcceptSingleRow(kdata::Query &q, kui::SpeedButton *ok)
{
    if (q.isEmpty())
        return;
    int count = 0;
    // Rows are counted by walking them, and the walk stops at the second, so a large result is not
    // read to its end.
    for (q.first(); !q.eof(); q.next()) {
        if (++count == 2) {
            q.first();
            throw kdata::Abort();
        }
    }
    // The loop has run past the only row; it must be current again before the click, whose handler
    // may read it.
    q.first();
    ok->click();
}

}   // namespace kuvra
