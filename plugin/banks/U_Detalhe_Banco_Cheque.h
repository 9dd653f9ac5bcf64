#pragma once
// What the seven check-layout dialogs share: a small first-generation dialog
// with a "Linha" and a "Coluna" spin edit bound to two columns of the bank
// row. Nothing is written to the database here: the bank detail saves the row.

#include "platform/data/dataset.h"
#include "screens/C_Form.h"

class QGridLayout;
class QLabel;

namespace kui {
class DBSpinEdit;
}

namespace kuvra {

class TsiLang;

class TDetalheBancoCheque : public TF_Single_Form {
    Q_OBJECT
public:
    QLabel *Label1 = nullptr;   // "Linha"
    QLabel *Label2 = nullptr;   // "Coluna"
    kui::DBSpinEdit *AdrockDBSpinEdit1 = nullptr;   // line
    kui::DBSpinEdit *AdrockDBSpinEdit2 = nullptr;   // column
    TsiLang *siLang = nullptr;

    void B_SairClick(QObject *Sender) override;
    void FormShow() override;

protected:
    // caption: the Portuguese caption (translated by context TDetalheBancoCheque).
    TDetalheBancoCheque(kdata::DataSource *dsBanco, const QString &formName, const char *caption,
                        const QString &campoLinha, const QString &campoColuna, QWidget *parent);
    // Binds the translation component; descendants call it last in their constructor.
    void Traduz();
    virtual void Retranslate();
    // Whether the show puts the focus on "Linha" itself (all but the due-date dialog).
    bool focaLinha = true;
    QGridLayout *grade = nullptr;
    kdata::DataSource *DS_Banco;

private:
    const char *caption_;
};

QString TrCheque(const char *text);

}   // namespace kuvra
