#pragma once
// What the two composing lookup dialogs (TF_PesquisaGlobal2, TF_PesquisaGlobal5)
// share: the wrapped statement with its two marker lines, the search line
// composed from field, operator, case mode and word, and the title ordering.

#include "platform/data/dataset.h"
#include "platform/ui/form.h"
#include "screens/C_PesquisaGlobalCompose.h"

#include <QStringList>
#include <QVariant>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace kui {
class DBGrid;
class MenuItem;
class Panel;
class PopupMenu;
class SpeedButton;
class ToolBar;
}   // namespace kui

namespace kuvra {

class PesquisaComposta : public kui::Form {
    Q_OBJECT
public:
    ~PesquisaComposta() override;

    QString Predicado(const QString &operador, const QString &valor) const { return kuvra::Predicado(operador, valor); }

    kdata::Query *Query;
    kdata::DataSource *DataSource1;
    kui::ToolBar *ToolBar1;
    kui::SpeedButton *B_OK;
    kui::SpeedButton *B_Cancela;
    kui::Panel *Panel1;
    QComboBox *ComboBox1;   // field list
    QComboBox *ComboBox2;   // operator list
    QLineEdit *Word_Search;
    QRadioButton *RadioMaiuscula;
    QRadioButton *RadioMinuscula;
    QRadioButton *RadioIdentico;
    kui::DBGrid *DBGrid1;
    kui::PopupMenu *PopupMenu1;   // the form's menu

    void B_OKClick();
    void B_CancelaClick();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(int column);

protected:
    PesquisaComposta(const QString &formName, const QStringList &operators, QWidget *parent);

    // Writes the wrapped statement, opens it, prepares the search controls, shows
    // the window and returns the accepted row's column resultField (1-based).
    QVariant openWrapped(const QString &sql, int resultField, int defaultField, int defaultOperator, pgStyle style,
                         const QString &orderField);
    // Replaces the search line and reopens.
    void runSearch();
    void openQuery();
    CaseMode caseMode() const;

    // Hooks of the variants.
    virtual void afterQueryOpen() {}
    virtual void prepareFieldList() {}
    virtual void setSearchOffered(bool on) = 0;

    int flagWordSearch_ = 0;
};

}   // namespace kuvra
