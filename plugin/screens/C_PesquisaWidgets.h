#pragma once
// Pieces the lookup dialogs build alike: the OK / Cancel strip, the search
// panel of the composing dialogs, and the acceptance of a search's only row.

#include <QStringList>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace kdata {
class Query;
}
namespace kui {
class Form;
class Panel;
class SpeedButton;
class ToolBar;
}   // namespace kui

namespace kuvra {

// "&OK" and "&Cancela" on a white tool bar, registered on the form and added
// to its layout; a dialog may add buttons after them.
struct LookupToolBar {
    kui::ToolBar *ToolBar1 = nullptr;
    kui::SpeedButton *B_OK = nullptr;
    kui::SpeedButton *B_Cancela = nullptr;
    void build(kui::Form *form, QVBoxLayout *layout);
    // Into a dialog's members of the same names.
    template <class F> void handTo(F &f) const
    {
        f.ToolBar1 = ToolBar1;
        f.B_OK = B_OK;
        f.B_Cancela = B_Cancela;
    }
};

// Field list, operator list, search word and the three case modes
// ("&Maiúsculas" checked), registered on the form and added to its layout.
struct SearchPanel {
    kui::Panel *Panel1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLineEdit *Word_Search = nullptr;
    QRadioButton *RadioMaiuscula = nullptr;
    QRadioButton *RadioMinuscula = nullptr;
    QRadioButton *RadioIdentico = nullptr;
    void build(kui::Form *form, QVBoxLayout *layout, const QStringList &operators);
    // Into a dialog's members of the same names.
    template <class F> void handTo(F &f) const
    {
        f.Panel1 = Panel1;
        f.ComboBox1 = ComboBox1;
        f.ComboBox2 = ComboBox2;
        f.Word_Search = Word_Search;
        f.RadioMaiuscula = RadioMaiuscula;
        f.RadioMinuscula = RadioMinuscula;
        f.RadioIdentico = RadioIdentico;
    }
};

// After a search: with exactly one row, clicks ok; with several, makes the
// first current and throws kdata::Abort (the user picks in the grid); with
// none, does nothing.
void AcceptSingleRow(kdata::Query &q, kui::SpeedButton *ok);

}   // namespace kuvra
