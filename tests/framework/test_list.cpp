// The list screen on a real window: rights on show, ordering by a clicked
// title, the filter window and AplicaFiltro, the row reload, and the detail
// editor reached from the list's own buttons, keys and double click.

#include "fixture.h"

#include "platform/ui/dbcontrols.h"
#include "platform/ui/dbgrid.h"
#include "screens/C_DetailGrid2.h"
#include "screens/C_EntryGrid2.h"
#include "screens/C_FiltroGlobal.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace fwtest;
using kuvra::TF_EntryGrid2;

namespace {

// A minimal editor with one bound input. It takes the list's own data source, so what is typed
// goes into the list's cursor and needs no copying back.
class ItemDetail : public kuvra::TF_DetailGrid2 {
    Q_OBJECT
public:
    explicit ItemDetail(kdata::DataSource *ds, QWidget *parent) : TF_DetailGrid2(parent)
    {
        EdNome = new kui::DBEdit(ClientArea);
        EdNome->setDataSource(ds);
        EdNome->setDataField(QStringLiteral("NOME"));
        registerComponent(EdNome, QStringLiteral("TDBEdit"), QStringLiteral("EdNome"));
        (new QVBoxLayout(ClientArea))->addWidget(EdNome);
        FirstTabField = EdNome;
    }
    kui::DBEdit *EdNome;
};

// A small concrete list screen: it supplies the query, grid and editor, and connects the grid's
// events and the buttons to the inherited handlers. MainTable and Detalhe must be set before the
// window is used, because the button handlers pass one to the other.
class ItemList : public TF_EntryGrid2 {
    Q_OBJECT
public:
    ItemList(std::unique_ptr<kdata::Query> q)
    {
        setCaption(QStringLiteral("Itens"));
        // The unique_ptr gives up the query here and the Qt parent set on the next line takes
        // over, so the window deletes it.
        Q_Item = q.release();
        Q_Item->setParent(this);
        DS_Item = new kdata::DataSource(this);
        DS_Item->setDataSet(Q_Item);
        DBGrid1 = new kui::DBGrid(ClientArea);
        DBGrid1->setDataSource(DS_Item);
        DBGrid1->setReadOnly(true);
        registerComponent(DBGrid1, QStringLiteral("TDBGrid"), QStringLiteral("DBGrid1"));
        (new QVBoxLayout(ClientArea))->addWidget(DBGrid1);
        DBGrid1->onTitleClick = [this](int column) { OnCliqueTitulo(DBGrid1, column); };
        // A double click goes through the button, so it takes the same path as B_Altera: the
        // inherited handler first, then the editor.
        DBGrid1->onDblClick = [this] { B_Altera->click(); };
        B_Print->setEnabled(true);
        B_Novo->onClick = [this] { Detalhe->NovoRegistro(MainTable); };
        MainTable = Q_Item;
        Detalhe = new ItemDetail(DS_Item, this);
    }
    kdata::Query *Q_Item;
    kdata::DataSource *DS_Item;
    kui::DBGrid *DBGrid1;
    ItemDetail *Detalhe;

protected:
    void B_AlteraClick() override
    {
        TF_EntryGrid2::B_AlteraClick();
        Detalhe->AlteraRegistro(MainTable);
    }
    void B_ExcluiClick() override
    {
        // The inherited handler runs first; if it throws, the editor is never asked to delete.
        TF_EntryGrid2::B_ExcluiClick();
        Detalhe->ExcluiRegistro(MainTable);
    }
};

class List : public Db {
protected:
    void SetUp() override
    {
        Db::SetUp();
        // Carla has the highest code but sorts before O'Brien by name, so ordering by CODIGO and
        // ordering by NOME give different results.
        addRow(4, QStringLiteral("Carla"));
    }
    void TearDown() override
    {
        // The window owns the open query, so it has to go before the base class tears down.
        w.reset();
        Db::TearDown();
    }
    // Kept out of SetUp so that a test can set rights first, since they are applied on show.
    // Calling it again replaces the previous window.
    void open()
    {
        w = std::make_unique<ItemList>(itemQuery());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->DBGrid1->setFocus();
    }
    // Walks the list's own cursor and leaves it on the first row, so any earlier position is lost.
    QStringList names()
    {
        QStringList out;
        kdata::Query *q = w->Q_Item;
        for (q->first(); !q->eof(); q->next())
            out << q->fieldByName(QStringLiteral("NOME")).asString();
        q->first();
        return out;
    }
    void clickTitle(const QString &field)
    {
        for (int c = 0; c < w->DBGrid1->columnCount(); ++c)
            if (w->DBGrid1->queryModel()->columnFieldName(c) == field) {
                QHeaderView *h = w->DBGrid1->horizontalHeader();
                // Clicks the middle of the section, away from the edges where a header starts a
                // column resize.
                QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                                  QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
                return;
            }
        ADD_FAILURE() << "no column " << field.toStdString();
    }
    std::unique_ptr<ItemList> w;
};

TEST_F(List, RightsOnShow)
{
    struct Case {
        bool noInsert, noUpdate, noDelete;
        const char *altera;
    };
    // Losing the update right does not disable B_Altera; it turns the button into "&Visualiza".
    // The third case removes that right alone, to show that insert and delete do not depend on it.
    const Case cases[] = {
        {false, false, false, "&Altera"}, {true, true, true, "&Visualiza"}, {false, true, false, "&Visualiza"}};
    for (const Case &c : cases) {
        setRights(c.noInsert, c.noUpdate, c.noDelete);
        open();
        EXPECT_EQ(w->B_Novo->isEnabled(), !c.noInsert);
        EXPECT_EQ(w->Novo1->isEnabled(), !c.noInsert);
        EXPECT_TRUE(w->B_Altera->isEnabled());
        EXPECT_EQ(w->B_Altera->caption(), QString::fromLatin1(c.altera));
        EXPECT_EQ(w->B_Exclui->isEnabled(), !c.noDelete);
        EXPECT_EQ(w->Exclui1->isEnabled(), !c.noDelete);
        EXPECT_TRUE(w->Q_Item->active());
        EXPECT_EQ(w->GetSQLPrincipal(), w->Q_Item->sqlText() + u'\n');
    }
}

TEST_F(List, TitleClickTogglesAndWrapsOnce)
{
    open();
    const QString base = w->Q_Item->sqlText() + u'\n';
    clickTitle(QStringLiteral("NOME"));
    // The first click wraps the base statement once and adds the order clause. Later clicks
    // replace only that clause: NOME goes ASC, DESC, ASC, then CODIGO starts at ASC, and the
    // wrapper count below stays at one.
    EXPECT_EQ(w->Q_Item->sqlText(),
              QStringLiteral("SELECT * FROM (") + base
                  + QStringLiteral(") X\n/* Clausula ORDER BY */\nORDER BY \"NOME\" ASC /* ORDER ASC */"));
    EXPECT_EQ(names(), QStringList({"Ana", "Bruno", "Carla", "O'Brien"}));
    clickTitle(QStringLiteral("NOME"));
    EXPECT_TRUE(w->Q_Item->sqlText().endsWith(QStringLiteral("ORDER BY \"NOME\" DESC /* ORDER DESC */")));
    EXPECT_EQ(names(), QStringList({"O'Brien", "Carla", "Bruno", "Ana"}));
    render(w.get(), QStringLiteral("list_ordered"));
    clickTitle(QStringLiteral("NOME"));
    EXPECT_TRUE(w->Q_Item->sqlText().endsWith(QStringLiteral("ORDER BY \"NOME\" ASC /* ORDER ASC */")));
    clickTitle(QStringLiteral("CODIGO"));   // another column starts ascending
    EXPECT_TRUE(w->Q_Item->sqlText().endsWith(QStringLiteral("ORDER BY \"CODIGO\" ASC /* ORDER ASC */")));
    EXPECT_EQ(w->Q_Item->sqlText().count(QStringLiteral("SELECT * FROM (")), 1);
    EXPECT_EQ(w->ULTIMO_ORDER_BY_Filtro, QStringLiteral("\"CODIGO\""));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(List, FilterWindowByCtrlFThenTitleClickKeepsTheCondition)
{
    open();
    const QString base = w->GetSQLPrincipal();
    // Cancel: nothing changes, not even the stored criterion.
    whenModal<kuvra::TF_FiltroGlobal>([](kuvra::TF_FiltroGlobal *f) {
        QTest::keyClicks(f->MemoWhere, QStringLiteral("\"CODIGO\" > 1"));
        QTest::mouseClick(f->B_Cancela, Qt::LeftButton);
    });
    QTest::keyClick(w->DBGrid1, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(w->GetCriterioFiltro().isEmpty());
    EXPECT_EQ(w->Q_Item->sqlText() + u'\n', base);

    whenModal<kuvra::TF_FiltroGlobal>([](kuvra::TF_FiltroGlobal *f) {
        f->MemoWhere->setFocus();
        QTest::keyClicks(f->MemoWhere, QStringLiteral("\"CODIGO\" > 1"));
        f->SetOrderSelectCommaText(QStringLiteral("\"NOME desc\""));
        QTest::mouseClick(f->B_OK, Qt::LeftButton);
    });
    QTest::keyClick(w->DBGrid1, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(w->GetCriterioFiltro(), QStringLiteral("\"CODIGO\" > 1"));
    // The stored order keeps the comma text form, with column and direction quoted together as one
    // entry.
    EXPECT_EQ(w->ULTIMO_ORDER_BY_Filtro, QStringLiteral("\"NOME desc\""));
    EXPECT_EQ(names(), QStringList({"O'Brien", "Carla", "Bruno"}));

    clickTitle(QStringLiteral("CODIGO"));
    // Codes 2, 3 and 4 in ascending order. Ana is still missing, which shows that the title click
    // changed the sort and kept the criterion.
    EXPECT_EQ(names(), QStringList({"Bruno", "O'Brien", "Carla"}));
    EXPECT_EQ(w->Q_Item->sqlText().count(QStringLiteral("/* Clausula ORDER BY */")), 1);
    // The comparison is case sensitive: the filter window writes "desc" in lower case and a title
    // click writes upper case, so a hit would mean that the window's old sort was still in the
    // statement.
    EXPECT_FALSE(w->Q_Item->sqlText().contains(QStringLiteral("desc")));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(List, AplicaFiltro)
{
    open();
    w->AplicaFiltro(QStringLiteral("NOME LIKE 'C%' OR NOME LIKE 'A%'"));
    EXPECT_EQ(names(), QStringList({"Ana", "Carla"}));
    EXPECT_EQ(w->ULTIMA_CONDICAO_EXTRA, QStringLiteral("NOME LIKE 'C%' OR NOME LIKE 'A%'"));

    // Rejected by the hidden window: silent abort, nothing stored or changed.
    const QString before = w->Q_Item->sqlText();
    answerBox(QMessageBox::Ok);
    // The exception must leave before anything is stored, so both the statement and the last
    // accepted condition are compared with their earlier values.
    EXPECT_THROW(w->AplicaFiltro(QStringLiteral("NAO_EXISTE = 1")), kdata::Abort);
    EXPECT_EQ(w->Q_Item->sqlText(), before);
    EXPECT_EQ(w->ULTIMA_CONDICAO_EXTRA, QStringLiteral("NOME LIKE 'C%' OR NOME LIKE 'A%'"));
}

TEST_F(List, AtualizaValueFieldsReloadsTheRowWithoutWriting)
{
    open();
    w->Q_Item->moveTo(2);
    // Changes the table behind the cursor's back, so the new name can only appear if the row is
    // read again.
    session->execute(QStringLiteral("UPDATE KUVRA_FIN.FW_ITEM SET NOME = 'Bruno Alves' WHERE CODIGO = 2"));
    const QStringList modify = w->Q_Item->updateObject->modifySql;
    w->AtualizaValueFields(QStringLiteral("CODIGO"));
    EXPECT_EQ(w->Q_Item->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Bruno Alves"));
    // The reload must not look like a user's edit: the update statements are as before, no change
    // is pending and the dataset is back in Browse.
    EXPECT_EQ(w->Q_Item->updateObject->modifySql, modify);
    EXPECT_FALSE(w->Q_Item->updatesPending());
    EXPECT_EQ(w->Q_Item->state(), kdata::DataSetState::Browse);
}

TEST_F(List, DoubleClickEditsAndSavesIntoTheListsCursor)
{
    open();
    w->Q_Item->moveTo(1);
    whenModal<ItemDetail>([](ItemDetail *d) {
        d->EdNome->selectAll();
        QTest::keyClicks(d->EdNome, QStringLiteral("Ana Lima"));
        // Nothing else in the script closes the editor, so saving has to close it too; otherwise
        // the double click below would not return.
        QTest::keyClick(d->EdNome, Qt::Key_S, Qt::ControlModifier);
    });
    const QRect cell = w->DBGrid1->visualRect(w->DBGrid1->model()->index(0, 1));
    QTest::mouseClick(w->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    // The first check reads the table and the second the list's cursor, so the save must have
    // reached both.
    EXPECT_EQ(tableRows().first(), QStringLiteral("1:Ana Lima"));
    EXPECT_EQ(names().first(), QStringLiteral("Ana Lima"));
}

// Mend, from the list: even when the list's own buttons are bypassed, the
// editor refuses to delete without the right.
TEST_F(List, DeleteWithoutTheRightIsRefusedByTheEditor)
{
    setRights(false, false, true);
    open();
    EXPECT_FALSE(w->B_Exclui->isEnabled());
    QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);   // menu item disabled: nothing
    auto box = std::make_shared<BoxSeen>();
    answerBox(QMessageBox::Ok, box);
    // A descendant's own call still reaches the editor, which refuses.
    EXPECT_THROW(w->B_Exclui->click(), kdata::Abort);
    EXPECT_EQ(box->text, QStringLiteral("Usuário sem permissão para excluir registros."));
    EXPECT_EQ(tableRows().size(), 4);
}

TEST_F(List, PrintWithoutAGridDoesNothingAndPermissoesNeither)
{
    open();
    // No answer is armed here, so a modal window opened by either action would hold the test up.
    w->Permisses1->trigger();
    QTest::keyClick(w->DBGrid1, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(w->isVisible());
}

}   // namespace

#include "test_list.moc"
