/*
 * Holds the common body of the check-layout dialogs: two spin edits bound to a line column and a
 * column column of the bank row behind the caller's data source. Construction has two phases. The
 * protected constructor builds the shared widgets, then the descendant adds its own and calls
 * Traduz, which attaches the translation and runs FormCreate. The split matters because a virtual
 * call made inside the base constructor would not reach the descendant's Retranslate.
 */
#include "banks/U_Detalhe_Banco_Cheque.h"

#include "data/U_Datamodule_Library.h"
#include "data/siLang.h"
#include "platform/ui/dbcontrols.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

namespace kuvra {

// Descendants use this for their own texts too, so those must be marked for translation under this
// same context or they will not be found.
QString TrCheque(const char *text) { return QCoreApplication::translate("TDetalheBancoCheque", text); }

// Only the pointer to the caption is kept, for later language changes, so it must outlive the
// dialog; the descendants pass string literals.
TDetalheBancoCheque::TDetalheBancoCheque(kdata::DataSource *dsBanco, const QString &formName, const char *caption,
                                         const QString &campoLinha, const QString &campoColuna, QWidget *parent)
    : TF_Single_Form(parent, DeferCreate{}), DS_Banco(dsBanco), caption_(caption)
{
    setObjectName(formName);
    grade = new QGridLayout(Client);
    grade->setContentsMargins(16, 14, 16, 14);
    grade->setHorizontalSpacing(10);
    grade->setVerticalSpacing(8);

    auto spin = [this](const QString &name, const QString &field) {
        auto *s = new kui::DBSpinEdit(Client);
        registerComponent(s, QStringLiteral("TAdrockDBSpinEdit"), name);
        s->setDataSource(DS_Banco);
        s->setDataField(field);
        s->setMinimumWidth(90);
        // lines and columns are NUMBER(4) and never negative
        s->minValue = 0;
        s->maxValue = 9999;
        return s;
    };
    Label1 = new QLabel(Client);
    registerComponent(Label1, QStringLiteral("TLabel"), QStringLiteral("Label1"));
    AdrockDBSpinEdit1 = spin(QStringLiteral("AdrockDBSpinEdit1"), campoLinha);
    Label2 = new QLabel(Client);
    registerComponent(Label2, QStringLiteral("TLabel"), QStringLiteral("Label2"));
    AdrockDBSpinEdit2 = spin(QStringLiteral("AdrockDBSpinEdit2"), campoColuna);
    Label1->setBuddy(AdrockDBSpinEdit1);
    Label2->setBuddy(AdrockDBSpinEdit2);
    grade->addWidget(Label1, 0, 0);
    grade->addWidget(AdrockDBSpinEdit1, 0, 1);
    grade->addWidget(Label2, 1, 0);
    grade->addWidget(AdrockDBSpinEdit2, 1, 1);
    grade->setColumnStretch(2, 1);
    // The stretch sits on row 10 so that descendants can add rows from 2 on and still have them
    // packed at the top.
    grade->setRowStretch(10, 1);
    setClientSize(340, 160);
}

void TDetalheBancoCheque::Traduz()
{
    siLang = new TsiLang(this, [this] { Retranslate(); });
    registerComponent(siLang, QStringLiteral("TsiLang"), QStringLiteral("siLang_") + objectName());
    siLang->setDispatcher(DataModule_Library ? DataModule_Library->siLangDispatcher_Main : nullptr);
    // Orders only the shared pair; a descendant with a further field links it after column once
    // Traduz has returned.
    setTabOrder(AdrockDBSpinEdit1, AdrockDBSpinEdit2);
    FormCreate();
}

void TDetalheBancoCheque::Retranslate()
{
    // Texts are translated from their Portuguese source every time, so a second language change
    // does not try to translate a translation.
    setCaption(TrCheque(caption_));
    Label1->setText(TrCheque("Linha"));
    Label2->setText(TrCheque("Coluna"));
    for (QWidget *w : {static_cast<QWidget *>(AdrockDBSpinEdit1), static_cast<QWidget *>(AdrockDBSpinEdit2)})
        w->setToolTip(TrCheque("Somente números de 0 a 9999."));
    B_Sair->setCaption(TrCheque("&Sair"));
    // the base window's hint and menu item are written in another language
    B_Sair->setHint(TrCheque("Fechar a tela"));
    Sair1->setCaption(TrCheque("&Sair"));
}

void TDetalheBancoCheque::FormShow()
{
    TF_Single_Form::FormShow();
    // Done after the base show; a descendant that clears focaLinha leaves the focus to the tab
    // order.
    if (focaLinha)
        AdrockDBSpinEdit1->setFocus(Qt::OtherFocusReason);
}

void TDetalheBancoCheque::B_SairClick(QObject *Sender)
{
    // A value still being typed reaches the bank row before the window closes.
    setActiveControl(nullptr);
    TF_Single_Form::B_SairClick(Sender);
}

}   // namespace kuvra
