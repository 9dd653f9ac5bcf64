/*
 * Builds a list screen's toolbar and popup menu and keeps its query's statement in step with
 * filtering and ordering. Showing the screen saves the statement as a starting point, reads the
 * rights and opens the list. The filter window is handed that saved statement with the remembered
 * criterion, ordering and extra condition, while a title click edits the query's current text
 * after an order marker. FormShow has to run before filtering or refreshing a row, because both
 * build on the saved statement.
 */
#include "screens/C_EntryGrid2.h"

#include "platform/ui/dbgrid.h"
#include "platform/ui/guard.h"
#include "platform/ui/toolkit.h"
#include "screens/C_DetailGrid2.h"
#include "screens/C_FiltroGlobal.h"
#include "screens/C_Global_Form.h"
#include "screens/U_Listagem.h"
#include "screens/U_Listagem5.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <memory>

namespace kuvra {

namespace {

// Marks where the generated ordering begins: ordena cuts the statement here, so the marker must
// stay ahead of the ORDER BY text.
const char *const kOrderMarker = "/* Clausula ORDER BY */";
// The trailing comment is part of the text ordena searches for when it decides the next direction,
// so changing it here changes that test too.
const char *const kAsc = " ASC /* ORDER ASC */";
const char *const kDesc = " DESC /* ORDER DESC */";

// The statement as its lines, each ending with a line break: a last line that
// is a line comment cannot swallow what is appended after it.
QString statementText(const kdata::Query *q)
{
    QString s;
    for (const QString &line : const_cast<kdata::Query *>(q)->sql())
        s += line + u'\n';
    return s;
}

QString quotedName(const QString &name)
{
    // Inner quotes are doubled so that the name stays one SQL identifier: A"B becomes "A""B".
    QString inner = name;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

// Puts the ordering by field f in place of the statement's current one.
void ordena(kdata::Query *q, const QString &f, bool alterna)
{
    // Works on the statement text alone. For a column NOME, the first toggled click finds no
    // ascending order and writes ASC, the second finds it and writes DESC, the third finds only
    // DESC and writes ASC again. Without alterna no direction is written, which SQL takes as
    // ascending.
    kui::WaitCursor wait;
    const QString s = statementText(q);
    const QString qf = quotedName(f);
    QString direcao;
    if (alterna)
        direcao = s.contains(QStringLiteral("ORDER BY ") + qf + QLatin1String(kAsc)) ? QLatin1String(kDesc)
                                                                                     : QLatin1String(kAsc);
    // Without a marker the whole statement is wrapped as a subquery, so an ORDER BY of its own
    // cannot clash with the new one. With a marker the earlier wrapping is kept and just the tail
    // is replaced, so repeated clicks do not nest deeper.
    const int at = s.indexOf(QLatin1String(kOrderMarker));
    QString base = at >= 0 ? s.left(at) : QStringLiteral("SELECT * FROM (") + s + QStringLiteral(") X");
    // The text before the marker ends in a line break; left in, it would add one empty line at
    // each reordering.
    if (base.endsWith(u'\n'))
        base.chop(1);
    QStringList lines = base.split(u'\n');
    lines << QLatin1String(kOrderMarker) << QStringLiteral("ORDER BY ") + qf + direcao;
    q->setSql(lines);
    q->open();
    // When the query belongs to a list screen and is the one it filters, the column is remembered
    // without its direction, so the next filter window starts with this ordering.
    if (auto *tela = qobject_cast<TF_EntryGrid2 *>(q->parent()))
        if (tela->MainTableFiltro == q)
            tela->ULTIMO_ORDER_BY_Filtro = qf;
}

// Makes the button a child of the toolbar and registers it on the form under the given name. The
// click handler is not set here.
kui::SpeedButton *toolButton(kui::Form *f, kui::ToolBar *bar, const QString &name, const QString &caption,
                             const QString &hint)
{
    auto *b = new kui::SpeedButton(caption, hint, bar);
    f->registerComponent(b, QStringLiteral("TSpeedButton"), name);
    bar->addControl(b, 67);
    return b;
}

}   // namespace

void OrdenaPorColuna(kui::DBGrid *grid, int column)
{
    // Lets through only columns from 0 to columnCount() - 1, so the field name is asked for a
    // column that exists.
    if (!grid || !grid->dataSet() || column < 0 || column >= grid->columnCount())
        return;
    ordena(grid->dataSet(), grid->queryModel()->columnFieldName(column), false);
}

TF_EntryGrid2::TF_EntryGrid2(QWidget *parent) : kui::Form(parent)
{
    setObjectName(QStringLiteral("F_EntryGrid2"));
    keyPreview = true;

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // handTo must come before the first toolButton call, since the buttons are created inside
    // ToolBar1, which is null until then.
    ToolBarStrip strip;
    strip.buildInto(this, root, 67);
    strip.handTo(*this);

    B_Novo = toolButton(this, ToolBar1, QStringLiteral("B_Novo"), QStringLiteral("&Novo"),
                        QStringLiteral("Cria um novo registro"));
    B_Altera = toolButton(this, ToolBar1, QStringLiteral("B_Altera"), QStringLiteral("&Altera"),
                          QStringLiteral("Altera o registro corrente"));
    B_Exclui = toolButton(this, ToolBar1, QStringLiteral("B_Exclui"), QStringLiteral("&Exclui"),
                          QStringLiteral("Exclui o registro corrente"));
    ToolButton5 = ToolBar1->addSeparator(8);
    registerComponent(ToolButton5, QStringLiteral("TToolButton"), QStringLiteral("ToolButton5"));
    B_Filtro = toolButton(this, ToolBar1, QStringLiteral("B_Filtro"), QStringLiteral("&Filtro"),
                          QStringLiteral("Filtra os dados"));
    B_Print = toolButton(this, ToolBar1, QStringLiteral("B_Print"), QStringLiteral("&Imprime"),
                         QStringLiteral("Imprime relatório de conferência"));
    B_Print->setEnabled(false);
    ToolButton6 = ToolBar1->addSeparator(8);
    registerComponent(ToolButton6, QStringLiteral("TToolButton"), QStringLiteral("ToolButton6"));
    B_Sair =
        toolButton(this, ToolBar1, QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"));

    PopupMenu1 = new kui::PopupMenu(this);
    registerComponent(PopupMenu1, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu1"));
    auto item = [this](const QString &name, const QString &caption, const QString &shortCut) {
        kui::MenuItem *it = PopupMenu1->addItem(caption, shortCut);
        registerComponent(it, QStringLiteral("TMenuItem"), name);
        return it;
    };
    auto separator = [this](const QString &name) {
        kui::MenuItem *it = PopupMenu1->addSeparatorItem();
        registerComponent(it, QStringLiteral("TMenuItem"), name);
        return it;
    };
    Novo1 = item(QStringLiteral("Novo1"), QStringLiteral("&Novo"), QStringLiteral("Ins"));
    Altera1 = item(QStringLiteral("Altera1"), QStringLiteral("&Altera"), QStringLiteral("Alt+Enter"));
    Exclui1 = item(QStringLiteral("Exclui1"), QStringLiteral("&Exclui"), QStringLiteral("Ctrl+Del"));
    N1 = separator(QStringLiteral("N1"));
    Filtro1 = item(QStringLiteral("Filtro1"), QStringLiteral("&Filtro"), QStringLiteral("Ctrl+F"));
    Imprime1 = item(QStringLiteral("Imprime1"), QStringLiteral("&Imprime"), QStringLiteral("Ctrl+P"));
    N2 = separator(QStringLiteral("N2"));
    Sair1 = item(QStringLiteral("Sair1"), QStringLiteral("&Sair"), QStringLiteral("Alt+F4"));
    N3 = separator(QStringLiteral("N3"));
    Permisses1 = item(QStringLiteral("Permisses1"), QStringLiteral("Permissões"), QString());
    setPopupMenu(PopupMenu1);

    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    root->addWidget(ClientArea, 1);

    // The handlers call virtual methods at click time, so a descendant's override takes effect
    // although the binding is made in the base constructor.
    B_Altera->onClick = [this] { B_AlteraClick(); };
    B_Exclui->onClick = [this] { B_ExcluiClick(); };
    B_Filtro->onClick = [this] { B_FiltroClick(); };
    B_Print->onClick = [this] { B_PrintClick(); };
    B_Sair->onClick = [this] { B_SairClick(); };
    Novo1->onClick = [this] { Novo1Click(); };
    Altera1->onClick = [this] { Altera1Click(); };
    Exclui1->onClick = [this] { Exclui1Click(); };
    Filtro1->onClick = [this] { Filtro1Click(); };
    Imprime1->onClick = [this] { Imprime1Click(); };
    Sair1->onClick = [this] { Sair1Click(); };
    onShow = [this] { FormShow(); };
    onKeyPreview = [this](QKeyEvent *e, QWidget *focused) {
        bool handled = false;
        FormKeyPress(e, focused, handled);
        return handled;
    };

    setClientSize(630, 341);
    // A descendant's FormCreate is not reached from here, because its part of the object does not
    // exist yet.
    TF_EntryGrid2::FormCreate();
}

// By now the descendant's part is already destroyed, so this runs the FormDestroy below and not an
// override.
TF_EntryGrid2::~TF_EntryGrid2() { FormDestroy(); }

void TF_EntryGrid2::FormCreate() {}

void TF_EntryGrid2::FormDestroy()
{
    // MainTable is a QPointer and reads as null if the query was destroyed earlier.
    if (MainTable)
        MainTable->close();
}

// Call this before the screen is shown: FormShow falls back to MainTable when nothing is set and
// saves the statement of whichever query is set at that moment.
void TF_EntryGrid2::SetMaintableFiltro(kdata::Query *Query) { MainTableFiltro = Query; }

void TF_EntryGrid2::FormShow()
{
    if (!MainTableFiltro)
        MainTableFiltro = MainTable;
    // Taken before the list is opened and afresh at each showing, so the statement must be
    // complete by then.
    SQL_INICIAL_Filtro = MainTableFiltro ? statementText(MainTableFiltro) : QString();
    QApplication::processEvents();
    const Direitos d = LeDireitos();
    NO_Insert = d.NO_Insert;
    NO_Update = d.NO_Update;
    NO_Delete = d.NO_Delete;
    B_Novo->setEnabled(!NO_Insert);
    // Without the update right the button stays usable and changes its caption, because the row
    // can still be viewed.
    B_Altera->setCaption(NO_Update ? QStringLiteral("&Visualiza") : QStringLiteral("&Altera"));
    B_Exclui->setEnabled(!NO_Delete);
    // The menu items copy the state of their buttons, so this must follow the lines that set it.
    Novo1->setEnabled(B_Novo->isEnabled());
    Altera1->setEnabled(B_Altera->isEnabled());
    Exclui1->setEnabled(B_Exclui->isEnabled());
    if (MainTable)
        MainTable->open();
}

// Enter moves on to the next control and is reported as handled; other keys leave the flag as it
// came in.
void TF_EntryGrid2::FormKeyPress(QKeyEvent *e, QWidget *, bool &handled)
{
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return;
    selectNext(true);
    handled = true;
}

void TF_EntryGrid2::B_AlteraClick() {}
void TF_EntryGrid2::B_ExcluiClick() {}
void TF_EntryGrid2::B_SairClick() { close(); }

// The menu items go through the buttons, so a button and its menu item share one handler.
void TF_EntryGrid2::Novo1Click() { B_Novo->click(); }
void TF_EntryGrid2::Altera1Click() { B_Altera->click(); }
void TF_EntryGrid2::Exclui1Click() { B_Exclui->click(); }
void TF_EntryGrid2::Filtro1Click() { B_Filtro->click(); }
void TF_EntryGrid2::Imprime1Click() { B_Print->click(); }
void TF_EntryGrid2::Sair1Click() { B_Sair->click(); }

// Passes the last condition set through AplicaFiltro, so a filter chosen by the user keeps it, and
// does not store a new one.
void TF_EntryGrid2::B_FiltroClick() { Filtra(ULTIMA_CONDICAO_EXTRA, false, false); }

void TF_EntryGrid2::AplicaFiltro(const QString &Condicao) { Filtra(Condicao, true, true); }

void TF_EntryGrid2::Filtra(const QString &condicao, bool oculto, bool guardaCondicao)
{
    if (!MainTableFiltro)
        MainTableFiltro = MainTable;
    if (!MainTableFiltro)
        return;
    // Kept to tell afterwards whether the window produced a different statement.
    const QString antigo = statementText(MainTableFiltro);
    auto janela = std::make_unique<TF_FiltroGlobal>();
    janela->SQL_MAINTABLE = SQL_INICIAL_Filtro;
    janela->MemoWhere->setPlainText(ULTIMO_CRITERIO_Filtro);
    janela->CONDICAO_EXTRA = condicao;
    janela->SetOrderSelectCommaText(ULTIMO_ORDER_BY_Filtro);
    kdata::Query *q = MainTableFiltro;
    const QString novo = janela->Filtro(q, oculto);
    // The results are taken out before the window is destroyed; the code below works on these
    // copies alone.
    const auto parametros = std::move(janela->ParametersValues);
    janela->ParametersValues.clear();
    const QString criterio = janela->MemoWhere->toPlainText();
    const QString ordem = janela->OrderSelectCommaText();
    const QString extra = janela->CONDICAO_EXTRA;
    janela.reset();

    // With an unchanged statement the remembered criterion, ordering and condition keep their
    // earlier values and the query is not reopened.
    if (novo.toLower() == antigo.toLower())
        return;
    ULTIMO_CRITERIO_Filtro = criterio;
    ULTIMO_ORDER_BY_Filtro = ordem;
    if (guardaCondicao)
        ULTIMA_CONDICAO_EXTRA = extra;
    kui::WaitCursor wait;
    MainTableFiltro->setSql(novo);
    // Each entry holds the value at 0, the parameter name at 1 and the field type as a number at
    // 2. Names the query does not have are skipped. The values go in after the new text and before
    // opening, which needs them.
    for (const auto &p : parametros)
        if (kdata::Param *param = MainTableFiltro->findParam(p[1].toString())) {
            param->type = kdata::FieldType(p[2].toInt());
            param->value = p[0];
        }
    MainTableFiltro->open();
}

// Same checks as OrdenaPorColuna, but a repeated click on the column turns the direction round.
void TF_EntryGrid2::OnCliqueTitulo(kui::DBGrid *grid, int column)
{
    if (!grid || !grid->dataSet() || column < 0 || column >= grid->columnCount())
        return;
    ordena(grid->dataSet(), grid->queryModel()->columnFieldName(column), true);
}

void TF_EntryGrid2::B_PrintClick()
{
    const QString titulo = QStringLiteral("Listagem ") + caption();
    // The first grid set wins, in the order Grid, cxGridTV, cxGridBandTV; with none set nothing is
    // printed.
    if (Grid) {
        auto listagem = std::make_unique<TF_Listagem>();
        listagem->CriaRelatorio(Grid);
        listagem->QRLabel1->caption = titulo;
        listagem->Preview(this);
    } else if (cxGridTV) {
        auto listagem = std::make_unique<TF_Listagem5>();
        listagem->CriaRelatorio(cxGridTV.data());
        listagem->QRLabel1->caption = titulo;
        listagem->Preview(this);
    } else if (cxGridBandTV) {
        auto listagem = std::make_unique<TF_Listagem5>();
        listagem->CriaRelatorio(cxGridBandTV.data());
        listagem->QRLabel1->caption = titulo;
        listagem->Preview(this);
    }
}

// Refreshes the current row of MainTable without reopening the list: reads that row again by its
// key and copies the values over the cached ones. pChaveUnica goes into the statement as a column
// name and must also be a field of MainTable.
void TF_EntryGrid2::AtualizaValueFields(const QString &pChaveUnica)
{
    if (!MainTable || !MainTable->updateObject)
        return;
    kdata::UpdateSql *upd = MainTable->updateObject;
    // Puts the real update statement back on every way out, including the early return and an
    // exception; otherwise later edits of the list would run the placeholder statement set below.
    struct Restore {
        kdata::UpdateSql *u;
        QStringList kept;
        ~Restore() { u->modifySql = kept; }
    } restore{upd, upd->modifySql};

    auto aux = std::make_unique<kdata::Query>();
    aux->setDatabaseName(QStringLiteral("Data_Base"));
    aux->setSql(QStringList{QStringLiteral("SELECT * FROM ( ") + SQL_INICIAL_Filtro + QStringLiteral(" )"),
                            QStringLiteral(" WHERE ") + pChaveUnica + QStringLiteral(" = :pChaveUnica")});
    std::vector<kdata::Param> &mine = MainTable->params();
    std::vector<kdata::Param> &ps = aux->params();
    // Parameters other than the key are paired by position, so both lists must run in the same
    // order. With two in MainTable and three here, 0 and 1 are copied and the third, the key,
    // takes the current row's value.
    for (size_t i = 0; i < ps.size(); ++i) {
        if (ps[i].name.compare(QStringLiteral("pChaveUnica"), Qt::CaseInsensitive) == 0) {
            kdata::Field &key = MainTable->fieldByName(pChaveUnica);
            ps[i].type = key.dataType();
            ps[i].value = key.value();
        } else if (i < mine.size()) {
            ps[i].type = mine[i].type;
            ps[i].value = mine[i].value;
        }
    }
    aux->open();
    // The saved statement no longer yields this row, so the displayed one stays as it is.
    if (aux->eof())
        return;
    // A statement that changes nothing and hits exactly one row: applying the
    // copied values then writes nothing.
    upd->modifySql = QStringList{QStringLiteral("UPDATE DUAL SET DUMMY = DUMMY")};
    MainTable->edit();
    // Fields are paired by position up to the shorter list, so both statements must give their
    // columns in the same order.
    for (int i = 0; i < aux->fieldCount() && i < MainTable->fieldCount(); ++i)
        MainTable->field(i).setValue(aux->field(i).value());
    MainTable->post();
    // Must run while the placeholder statement is still in place, and after post, which puts the
    // changed row into the cache.
    MainTable->applyUpdates();
    MainTable->commitUpdates();
}

}   // namespace kuvra
