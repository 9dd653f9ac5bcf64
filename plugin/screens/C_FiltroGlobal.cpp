/*
 * Builds and runs a window where the user assembles an SQL criterion and a sort order on top of a
 * base statement. Filtro loads field names and parameters from the caller's query, then either
 * confirms at once or shows the window. The operator buttons append pieces to MemoWhere, with
 * values turned into literals by the type of the selected field, and the second page moves fields
 * between two lists. B_OKClick joins everything into ResultCommand and runs a variant that yields
 * no rows on Query1; the window closes with OK only when that succeeds. SQL_MAINTABLE and
 * CONDICAO_EXTRA must be set before Filtro is called.
 */
#include "screens/C_FiltroGlobal.h"

#include "platform/ui/guard.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kuvra {

namespace {

// True for a blank, a control character, a double quote or a comma, the characters FromCommaText
// treats as syntax. An empty string gives false, so ToCommaText handles a lone empty item
// separately.
bool needsQuotes(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() <= u' ' || c == u'"' || c == u',')
            return true;
    return false;
}

// Doubling the inner quotes keeps the text from ending its own literal: O'Neil between single
// quotes becomes 'O''Neil'.
QString quoted(const QString &s, QChar q)
{
    QString inner = s;
    inner.replace(q, QString(2, q));
    return q + inner + q;
}

// An identifier between double quotes, inner double quotes doubled.
QString quotedName(const QString &name) { return quoted(name, u'"'); }

// A text value as an SQL literal: the quote doubled, so the value stays a value.
QString textLiteral(const QString &value) { return quoted(value, u'\''); }

// Accepts an optional sign, digits with an optional decimal point, and an optional exponent: 12,
// 5., .5 and -1e3 all match. A comma never does, so sqlNumber has to convert it first. The pattern
// is static and is built once.
const QRegularExpression &numberPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)"));
    return re;
}

// A number as a Brazilian clerk types it, written for SQL: "10,5" -> 10.5,
// "1.234,56" -> 1234.56, "1.234" -> 1234 (dots between groups of three digits
// separate thousands). Any other dot is the decimal point ("10.5"), as SQL
// writes it. Empty when it is no number.
QString sqlNumber(const QString &typed)
{
    QString v = typed.trimmed();
    static const QRegularExpression grouped(QStringLiteral(R"(^([+-]?)(\d{1,3}(?:\.\d{3})+)(,\d*)?$)"));
    static const QRegularExpression comma(QStringLiteral(R"(^([+-]?)(\d*)(,\d*)$)"));
    // The grouped form is tried first. "1.234,56" is captured as "1.234" and ",56"; "10.5" fails
    // both patterns, as its dot is not followed by three digits and it has no comma, and so
    // reaches the final test as typed.
    QRegularExpressionMatch m = grouped.match(v);
    if (!m.hasMatch())
        m = comma.match(v);
    if (m.hasMatch()) {
        QString digits = m.captured(2).remove(u'.');
        QString decimals = m.captured(3).mid(1);
        // A lone "," or "-," matches the comma pattern without holding any digit and is refused
        // here. ",5" goes on and becomes 0.5, and "5," becomes 5.
        if (digits.isEmpty() && decimals.isEmpty())
            return QString();
        v = m.captured(1) + (digits.isEmpty() ? QStringLiteral("0") : digits)
            + (decimals.isEmpty() ? QString() : u'.' + decimals);
    }
    // The last gate for converted and unconverted text alike: "1.2345,6" matches neither pattern
    // above, fails here as well and comes back empty.
    return numberPattern().match(v).hasMatch() ? v : QString();
}

bool isNumberType(kdata::FieldType t) { return t == kdata::FieldType::Integer || t == kdata::FieldType::Float; }

// Day/month/year with the library's separator; two-digit years fall in 1950..2049.
bool parseDate(const QString &text, QDate *out)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{1,4})\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    // The century is added by the count of typed digits, not by the value: "24" becomes 2024 and
    // "50" becomes 1950, while "0024" stays year 24.
    int y = m.captured(3).toInt();
    if (m.captured(3).size() <= 2)
        y += y < 50 ? 2000 : 1900;
    // QDate refuses days that do not exist, such as 31/02, which the pattern lets through. `out`
    // is written only on success.
    const QDate d(y, m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return false;
    *out = d;
    return true;
}

// The form is only the first parent; adding the button to a layout later moves it under the widget
// that owns the layout. The name is the one under which the form registers it.
kui::SpeedButton *opButton(kui::Form *f, const QString &name, const QString &caption, const QString &hint)
{
    auto *b = new kui::SpeedButton(caption, hint, f);
    f->registerComponent(b, QStringLiteral("TSpeedButton"), name);
    b->setMinimumHeight(24);
    return b;
}

}   // namespace

// Joins the items with commas, quoting only those that need it: NOME desc and CODIGO give "NOME
// desc",CODIGO. FormataOrderBy relies on the quotes around entries with a blank.
QString ToCommaText(const QStringList &items)
{
    // A single empty item would otherwise give the same empty text as an empty list, and
    // FromCommaText could not tell them apart.
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList out;
    for (const QString &s : items)
        out << (needsQuotes(s) ? quotedName(s) : s);
    return out.join(u',');
}

// Reads one item per pass, quoted or bare, then the separator. Blanks separate bare items just as
// commas do, so a b gives two items while "a b" gives one. A quoted item with no closing quote
// runs to the end of the text.
QStringList FromCommaText(const QString &text)
{
    QStringList out;
    const int n = text.size();
    int p = 0;
    auto skipBlanks = [&] {
        while (p < n && text[p].unicode() >= 1 && text[p].unicode() <= u' ')
            ++p;
    };
    skipBlanks();
    while (p < n) {
        QString item;
        if (text[p] == u'"') {
            ++p;
            while (p < n) {
                if (text[p] == u'"') {
                    // Two quotes in a row inside a quoted item stand for one quote character; a
                    // single one closes the item.
                    if (p + 1 < n && text[p + 1] == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            while (p < n && text[p].unicode() > u' ' && text[p] != u',')
                item += text[p++];
        }
        out << item;
        skipBlanks();
        if (p < n && text[p] == u',') {
            // A comma as the very last character announces one more, empty item. It must be added
            // here, because the outer loop ends once p reaches n: "a," gives a and an empty
            // string.
            if (p + 1 == n)
                out << QString();
            ++p;
            skipBlanks();
        }
    }
    return out;
}

// Builds both pages, creates the query used for the proof and connects the handlers. The field
// lists stay empty until Filtro fills them from the caller's query.
TF_FiltroGlobal::TF_FiltroGlobal(QWidget *parent) : kui::Form(parent)
{
    setObjectName(QStringLiteral("F_FiltroGlobal"));
    setCaption(QStringLiteral("Filtro"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Toolbar.
    auto *bar = new kui::Panel(this);
    bar->setColor(Qt::white);
    bar->setFixedHeight(37);
    registerComponent(bar, QStringLiteral("TPanel"), QStringLiteral("Panel_ToolBar"));
    auto *barLay = new QHBoxLayout(bar);
    barLay->setContentsMargins(0, 5, 0, 6);
    barLay->setSpacing(0);
    B_OK = new kui::SpeedButton(QStringLiteral("&OK"), QStringLiteral("Aplica o filtro"), bar);
    registerComponent(B_OK, QStringLiteral("TSpeedButton"), QStringLiteral("B_OK"));
    B_OK->setFixedSize(70, 26);
    B_Cancela = new kui::SpeedButton(QStringLiteral("&Cancela"), QStringLiteral("Fecha sem filtrar"), bar);
    registerComponent(B_Cancela, QStringLiteral("TSpeedButton"), QStringLiteral("B_Cancela"));
    B_Cancela->setFixedSize(70, 26);
    barLay->addWidget(B_OK);
    barLay->addWidget(B_Cancela);
    barLay->addStretch();
    root->addWidget(bar);
    auto *rule = new kui::Bevel(this);
    root->addWidget(rule);

    PageControl1 = new QTabWidget(this);
    registerComponent(PageControl1, QStringLiteral("TPageControl"), QStringLiteral("PageControl1"));
    root->addWidget(PageControl1, 1);

    // Page 1: the criterion.
    auto *page1 = new QWidget;
    auto *g1 = new QGridLayout(page1);
    g1->addWidget(new QLabel(QStringLiteral("Campos disponíveis"), page1), 0, 0);
    g1->addWidget(new QLabel(QStringLiteral("Critério"), page1), 0, 1);
    ListFieldWhere = new QListWidget(page1);
    // Kept in alphabetical order, so a field's row here says nothing about its position in the
    // query.
    ListFieldWhere->setSortingEnabled(true);
    registerComponent(ListFieldWhere, QStringLiteral("TListBox"), QStringLiteral("ListFieldWhere"));
    g1->addWidget(ListFieldWhere, 1, 0);
    MemoWhere = new QPlainTextEdit(page1);
    MemoWhere->setTabChangesFocus(true);   // Tab leaves the criterion, as in every other field
    registerComponent(MemoWhere, QStringLiteral("TMemo"), QStringLiteral("MemoWhere"));
    g1->addWidget(MemoWhere, 1, 1);
    auto *memoButtons = new QHBoxLayout;
    SpeedButton1 =
        opButton(this, QStringLiteral("SpeedButton1"), QStringLiteral("&Limpar"), QStringLiteral("Limpa o critério"));
    SpeedButton2 = opButton(this, QStringLiteral("SpeedButton2"), QStringLiteral("&Restaurar"),
                            QStringLiteral("Restaura o critério"));
    memoButtons->addWidget(SpeedButton1);
    memoButtons->addWidget(SpeedButton2);
    memoButtons->addStretch();
    g1->addLayout(memoButtons, 2, 1);
    auto *ops = new QGroupBox(QStringLiteral("Operadores"), page1);
    auto *og = new QGridLayout(ops);
    og->setSpacing(2);
    SpeedButton3 = opButton(this, QStringLiteral("SpeedButton3"), QStringLiteral("="), QStringLiteral("Igual"));
    SpeedButton6 = opButton(this, QStringLiteral("SpeedButton6"), QStringLiteral("<>"), QStringLiteral("Diferente"));
    SpeedButton14 = opButton(this, QStringLiteral("SpeedButton14"), QStringLiteral("<"), QStringLiteral("Menor"));
    SpeedButton16 = opButton(this, QStringLiteral("SpeedButton16"), QStringLiteral(">"), QStringLiteral("Maior"));
    SpeedButton13 =
        opButton(this, QStringLiteral("SpeedButton13"), QStringLiteral("<="), QStringLiteral("Menor ou Igual"));
    SpeedButton15 =
        opButton(this, QStringLiteral("SpeedButton15"), QStringLiteral(">="), QStringLiteral("Maior ou Igual"));
    SpeedButton7 = opButton(this, QStringLiteral("SpeedButton7"), QStringLiteral("Iniciado por"), QString());
    SpeedButton11 = opButton(this, QStringLiteral("SpeedButton11"), QStringLiteral("Contendo"), QString());
    SpeedButton10 = opButton(this, QStringLiteral("SpeedButton10"), QStringLiteral("Finalizado por"), QString());
    SpeedButton12 = opButton(this, QStringLiteral("SpeedButton12"), QStringLiteral("Período"), QString());
    SpeedButton9 = opButton(this, QStringLiteral("SpeedButton9"), QStringLiteral("E"), QString());
    SpeedButton8 = opButton(this, QStringLiteral("SpeedButton8"), QStringLiteral("OU"), QString());
    SpeedButton4 =
        opButton(this, QStringLiteral("SpeedButton4"), QStringLiteral("("), QStringLiteral("Abre Parênteses"));
    SpeedButton5 =
        opButton(this, QStringLiteral("SpeedButton5"), QStringLiteral(")"), QStringLiteral("Fecha Parênteses"));
    // Puts ten buttons into two rows of five: index 7 lands in row 1, column 2. The wider buttons
    // are placed separately below, with column spans.
    const kui::SpeedButton *grid[] = {SpeedButton3,  SpeedButton6, SpeedButton14, SpeedButton16, SpeedButton13,
                                      SpeedButton15, SpeedButton9, SpeedButton8,  SpeedButton4,  SpeedButton5};
    for (int i = 0; i < 10; ++i)
        og->addWidget(const_cast<kui::SpeedButton *>(grid[i]), i / 5, i % 5);
    og->addWidget(SpeedButton7, 2, 0, 1, 2);
    og->addWidget(SpeedButton11, 2, 2, 1, 1);
    og->addWidget(SpeedButton10, 2, 3, 1, 2);
    og->addWidget(SpeedButton12, 3, 0, 1, 5);
    g1->addWidget(ops, 2, 0, 2, 1);
    g1->setColumnStretch(1, 1);
    g1->setRowStretch(1, 1);
    PageControl1->addTab(page1, QStringLiteral("Critério de Seleção"));

    // Page 2: the sort order.
    auto *page2 = new QWidget;
    auto *g2 = new QGridLayout(page2);
    g2->addWidget(new QLabel(QStringLiteral("Campos disponíveis"), page2), 0, 0);
    g2->addWidget(new QLabel(QStringLiteral("Classificar por"), page2), 0, 2);
    ListFieldOrder = new QListWidget(page2);
    ListFieldOrder->setSortingEnabled(true);
    registerComponent(ListFieldOrder, QStringLiteral("TListBox"), QStringLiteral("ListFieldOrder"));
    // Not sorted, unlike the lists of available fields: the order of its rows is the order of the
    // ORDER BY entries.
    ListFieldOrderSelect = new QListWidget(page2);
    registerComponent(ListFieldOrderSelect, QStringLiteral("TListBox"), QStringLiteral("ListFieldOrderSelect"));
    auto *mid = new QVBoxLayout;
    B_adiciona = new QPushButton(QStringLiteral("&Adiciona >>"), page2);
    registerComponent(B_adiciona, QStringLiteral("TButton"), QStringLiteral("B_adiciona"));
    B_Remove = new QPushButton(QStringLiteral("<< &Remove"), page2);
    registerComponent(B_Remove, QStringLiteral("TButton"), QStringLiteral("B_Remove"));
    ckDesc = new QCheckBox(QStringLiteral("Decrescente"), page2);
    registerComponent(ckDesc, QStringLiteral("TCheckBox"), QStringLiteral("ckDesc"));
    mid->addStretch();
    mid->addWidget(B_adiciona);
    mid->addWidget(B_Remove);
    mid->addWidget(ckDesc);
    mid->addStretch();
    g2->addWidget(ListFieldOrder, 1, 0);
    g2->addLayout(mid, 1, 1);
    g2->addWidget(ListFieldOrderSelect, 1, 2);
    PageControl1->addTab(page2, QStringLiteral("Classificação"));

    // A separate query for the proof run, so the caller's query keeps its own statement and state
    // while a criterion is tried.
    Query1 = new kdata::Query(this);
    Query1->setObjectName(QStringLiteral("Query1"));
    Query1->setDatabaseName(QStringLiteral("Data_Base"));

    // Handlers.
    B_OK->onClick = [this] { B_OKClick(); };
    B_Cancela->onClick = [this] { B_CancelaClick(); };
    SpeedButton1->onClick = [this] { MemoWhere->clear(); };
    // StrWhere is the criterion as it stood when Filtro was last called, so this undoes all edits
    // made since then.
    SpeedButton2->onClick = [this] { MemoWhere->setPlainText(StrWhere); };
    SpeedButton3->onClick = [this] { Expressao(QStringLiteral("Valor igual a"), QStringLiteral("=")); };
    SpeedButton6->onClick = [this] { Expressao(QStringLiteral("Diferente de"), QStringLiteral("<>")); };
    SpeedButton14->onClick = [this] { Expressao(QStringLiteral("Menor que"), QStringLiteral("<")); };
    SpeedButton16->onClick = [this] { Expressao(QStringLiteral("Maior que"), QStringLiteral(">")); };
    SpeedButton13->onClick = [this] { Expressao(QStringLiteral("Menor ou igual a"), QStringLiteral("<=")); };
    SpeedButton15->onClick = [this] { Expressao(QStringLiteral("Maior ou igual a"), QStringLiteral(">=")); };
    // The argument selects where the wildcard goes: 1 for starts with, 2 for contains, 3 for ends
    // with.
    SpeedButton7->onClick = [this] { ExpressaoLike(1); };
    SpeedButton11->onClick = [this] { ExpressaoLike(2); };
    SpeedButton10->onClick = [this] { ExpressaoLike(3); };
    SpeedButton12->onClick = [this] { PeriodoClick(); };
    // The surrounding blanks keep the operator apart from whatever the criterion already ends
    // with.
    SpeedButton9->onClick = [this] { Append(QStringLiteral(" AND ")); };
    SpeedButton8->onClick = [this] { Append(QStringLiteral(" OR ")); };
    SpeedButton4->onClick = [this] { Append(QStringLiteral(" ( ")); };
    SpeedButton5->onClick = [this] { Append(QStringLiteral(" ) ")); };
    connect(B_adiciona, &QPushButton::clicked, this, [this] { kui::guard(B_adiciona, [this] { B_adicionaClick(); }); });
    connect(B_Remove, &QPushButton::clicked, this, [this] { kui::guard(B_Remove, [this] { B_RemoveClick(); }); });
    // A double click on an entry does the same as the button beside the list.
    connect(ListFieldOrder, &QListWidget::itemDoubleClicked, this,
            [this] { kui::guard(ListFieldOrder, [this] { B_adicionaClick(); }); });
    connect(ListFieldOrderSelect, &QListWidget::itemDoubleClicked, this,
            [this] { kui::guard(ListFieldOrderSelect, [this] { B_RemoveClick(); }); });

    // Esc cancels from anywhere in the window; the criterion is where the user starts.
    PopupMenu1 = new kui::PopupMenu(this);
    registerComponent(PopupMenu1, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu1"));
    Cancela1 = PopupMenu1->addItem(QStringLiteral("&Cancela"), QStringLiteral("Esc"));
    registerComponent(Cancela1, QStringLiteral("TMenuItem"), QStringLiteral("Cancela1"));
    Cancela1->performs(B_Cancela);
    setPopupMenu(PopupMenu1);
    onShow = [this] {
        PageControl1->setCurrentIndex(0);
        MemoWhere->setFocus(Qt::OtherFocusReason);
        MemoWhere->moveCursor(QTextCursor::End);
    };

    setClientSize(560, 330);
}

TF_FiltroGlobal::~TF_FiltroGlobal() = default;

// Requires the item to be both current and selected, since a list can keep a current item that is
// not highlighted. An empty result means no field is chosen, and the callers that build pieces
// check for it.
QString TF_FiltroGlobal::SelectedField() const
{
    QListWidgetItem *it = ListFieldWhere->currentItem();
    return it && it->isSelected() ? it->text() : QString();
}

// Adds the piece at the end of the text, wherever the cursor stands. Replacing the whole text
// sends the cursor back to the start and clears the undo history, so the cursor is moved to the
// end again.
void TF_FiltroGlobal::Append(const QString &piece)
{
    MemoWhere->setPlainText(MemoWhere->toPlainText() + piece);
    MemoWhere->moveCursor(QTextCursor::End);
}

// The criterion and the chosen sort entries are not cleared here, so they carry over from one call
// to the next on the same object. The field lists and the parameter copy are rebuilt each time.
QString TF_FiltroGlobal::Filtro(kdata::Query *&MainTable, bool Oculto)
{
    MTable = MainTable;
    ParametersValues.clear();
    ParametersCount = 0;
    if (MTable && !MTable->params().empty()) {
        // Copies each parameter as value, name and type, in that order; B_OKClick reads them back
        // by these positions to fill the proof query.
        for (const kdata::Param &p : MTable->params())
            ParametersValues.push_back({p.value, p.name, int(p.type)});
        ParametersCount = qint32(ParametersValues.size());
    }
    ListFieldWhere->clear();
    ListFieldOrder->clear();
    // Fields already chosen for sorting are kept out of the available list, so that a field is not
    // offered twice. An entry "NOME desc" counts as the field NOME, and case is ignored.
    QStringList chosen;
    for (int i = 0; i < ListFieldOrderSelect->count(); ++i)
        chosen << ListFieldOrderSelect->item(i)->text();
    const QStringList names = MTable ? MTable->fieldNames() : QStringList();
    for (const QString &name : names) {
        ListFieldWhere->addItem(name);
        bool taken = false;
        for (const QString &c : chosen)
            if (c.compare(name, Qt::CaseInsensitive) == 0
                || c.compare(name + QStringLiteral(" desc"), Qt::CaseInsensitive) == 0)
                taken = true;
        if (!taken)
            ListFieldOrder->addItem(name);
    }
    StrWhere = MemoWhere->toPlainText();

    // Nothing is shown in this mode. If the proof fails, B_OKClick throws Abort and this return is
    // not reached, so the caller has to expect an exception as well as a statement.
    if (Oculto) {
        B_OKClick();
        return ResultCommand;
    }
    if (showModal() == kui::mrOk)
        return ResultCommand;
    // Cancelled: the caller sees its own statement, as it stands.
    return MainTable ? MainTable->sqlText() + u'\n' : QString();
}

// Appends field, operator and value: PRECO with >= and a typed 10,5 adds "PRECO" >= 10.5 when the
// field is numeric. FormataValor may throw Abort, and as it runs before Append does, the criterion
// then stays as it was.
void TF_FiltroGlobal::Expressao(const QString &titulo, const QString &operador)
{
    QString value;
    const bool ok = kui::inputQuery(titulo, QString(), value, this);
    const QString f = SelectedField();
    // Tested before the outcome of the prompt, so a missing field is reported even when the prompt
    // was cancelled.
    if (f.isEmpty()) {
        kui::messageBox(QStringLiteral("Selecione um campo disponível!"), kui::MsgKind::Error, kui::mbOK, QString(),
                        kui::MsgResult::None, this);
        return;
    }
    if (!ok || value.isEmpty())
        return;
    Append(u' ' + quotedName(f) + u' ' + operador.trimmed() + u' ' + FormataValor(value));
}

// Always writes the value as quoted text, whatever the type of the field. A missing field is
// raised as a DataError instead of being shown here.
void TF_FiltroGlobal::ExpressaoLike(int opcao)
{
    const QString f = SelectedField();
    if (f.isEmpty())
        throw kdata::DataError(QStringLiteral("Nenhum campo foi selecionado !"));
    const QString caption = opcao == 1 ? QStringLiteral("Iniciado por")
        : opcao == 2                   ? QStringLiteral("Contendo")
                                       : QStringLiteral("Finalizado por");
    QString value;
    if (!kui::inputQuery(caption, QString(), value, this) || value.isEmpty())
        return;
    const QString v = value.trimmed();
    // For a typed SIL the patterns are SIL% for 1, %SIL% for 2 and %SIL for any other number.
    const QString pattern = opcao == 1 ? v + u'%' : opcao == 2 ? u'%' + v + u'%' : u'%' + v;
    Append(u' ' + quotedName(f) + QStringLiteral(" like ") + textLiteral(pattern));
}

// Appends a range such as "PRECO" BETWEEN 10 AND 20. Each bound goes through FormataValor, so it
// takes the form the field's type needs.
void TF_FiltroGlobal::PeriodoClick()
{
    const QString f = SelectedField();
    if (f.isEmpty()) {
        kui::messageBox(QStringLiteral("Selecione um campo disponível!"), kui::MsgKind::Error, kui::mbOK, QString(),
                        kui::MsgResult::None, this);
        return;
    }
    QString first, last;
    kui::inputQuery(QStringLiteral("Valor Inicial"), QString(), first, this);
    // Formatted before the second prompt opens, so an invalid first date or number aborts without
    // asking for the last value.
    const QString a = FormataValor(first);
    kui::inputQuery(QStringLiteral("Valor Final"), QString(), last, this);
    const QString b = FormataValor(last);
    Append(u' ' + quotedName(f) + QStringLiteral(" BETWEEN ") + a + QStringLiteral(" AND ") + b);
}

// Turns typed text into an SQL value by the type of the field selected in ListFieldWhere. Bad
// dates and numbers are reported here and then leave by Abort, so callers must not change anything
// before this returns.
QString TF_FiltroGlobal::FormataValor(const QString &value)
{
    const QString f = SelectedField();
    kdata::Field *field = MTable ? MTable->findField(f) : nullptr;
    // Without a query or a matching field the value is treated as text and ends up quoted.
    const kdata::FieldType t = field ? field->dataType() : kdata::FieldType::String;
    if (t == kdata::FieldType::DateTime) {
        QDate d;
        if (!parseDate(value, &d)) {
            kui::messageBox(QStringLiteral("Data Inválida!\n\rEstilo válido : DD/MM/AAAA"), kui::MsgKind::Error,
                            kui::mbOK, QString(), kui::MsgResult::None, this);
            throw kdata::Abort();
        }
        // Written from the parsed date, not from the typed text, so 5/3/24 always goes out with
        // two-digit day and month and the full year: 05/03/2024.
        return QStringLiteral("TO_DATE('%1', 'DD-MM-YYYY')").arg(d.toString(QStringLiteral("dd/MM/yyyy")));
    }
    if (isNumberType(t)) {
        // A number goes into the statement bare, so only a number may go there.
        if (value.trimmed().isEmpty())
            return QString();
        // The converted form goes into the statement, so 1.234,56 is written as 1234.56; an empty
        // result means the text was no number.
        const QString v = sqlNumber(value);
        if (v.isEmpty()) {
            kui::messageBox(
                QStringLiteral(
                    "Valor numérico inválido: \"%1\"\n\rO campo %2 aceita apenas números (ex.: 237 ou 10,5).")
                    .arg(value, f),
                kui::MsgKind::Error, kui::mbOK, QString(), kui::MsgResult::None, this);
            throw kdata::Abort();
        }
        return v;
    }
    // Text (and anything that is neither a number nor a date) is a quoted literal.
    return textLiteral(value);
}

QString TF_FiltroGlobal::OrderSelectCommaText() const
{
    QStringList items;
    for (int i = 0; i < ListFieldOrderSelect->count(); ++i)
        items << ListFieldOrderSelect->item(i)->text();
    return ToCommaText(items);
}

// Replaces the chosen entries but leaves ListFieldOrder as it is. Call it before Filtro, which
// then leaves the chosen fields out of the available ones.
void TF_FiltroGlobal::SetOrderSelectCommaText(const QString &text)
{
    ListFieldOrderSelect->clear();
    ListFieldOrderSelect->addItems(FromCommaText(text));
}

// Turns the comma text into an ORDER BY list: "NOME desc",CODIGO becomes "NOME" desc,CODIGO. Names
// that need no quotes stay bare.
QString TF_FiltroGlobal::FormataOrderBy() const
{
    QString s = OrderSelectCommaText().trimmed();
    // "NOME desc" quoted as a whole becomes "NOME" desc.
    for (int at = s.indexOf(QStringLiteral(" desc\""), 0, Qt::CaseInsensitive); at >= 0;
         at = s.indexOf(QStringLiteral(" desc\""), 0, Qt::CaseInsensitive))
        s = s.left(at) + u'"' + s.mid(at, 5) + s.mid(at + 6);
    return s;
}

void TF_FiltroGlobal::B_adicionaClick()
{
    QListWidgetItem *it = ListFieldOrder->currentItem();
    if (!it || !it->isSelected())
        return;
    ListFieldOrderSelect->addItem(it->text() + (ckDesc->isChecked() ? QStringLiteral(" desc") : QString()));
    // takeItem removes the item without destroying it, so it must be deleted here; its text has
    // already been copied.
    delete ListFieldOrder->takeItem(ListFieldOrder->row(it));
}

void TF_FiltroGlobal::B_RemoveClick()
{
    QListWidgetItem *it = ListFieldOrderSelect->currentItem();
    if (!it || !it->isSelected())
        return;
    QString name = it->text();
    // Strips the five characters of the suffix, so the field returns to the available list under
    // its bare name and can be added again in either direction.
    if (name.endsWith(QStringLiteral(" desc")))
        name.chop(5);
    ListFieldOrder->addItem(name);
    delete ListFieldOrderSelect->takeItem(ListFieldOrderSelect->row(it));
}

// Composes the statement, proves it against the database and only then closes the window with OK.
// On failure it reports the error and throws Abort, which skips the modal result.
void TF_FiltroGlobal::B_OKClick()
{
    const QString m = MemoWhere->toPlainText();
    const QString x = CONDICAO_EXTRA;
    QString c;
    // Each part gets its own parentheses, so an OR typed by the user cannot loosen the extra
    // condition: A = 1 OR B = 2 with C = 3 gives (A = 1 OR B = 2) AND (C = 3).
    if (!m.trimmed().isEmpty() && !x.trimmed().isEmpty())
        c = u'(' + m + QStringLiteral(") AND (") + x + u')';
    else if (!m.trimmed().isEmpty())
        c = u'(' + m + u')';
    else if (!x.trimmed().isEmpty())
        c = u'(' + x + u')';

    // The base statement becomes a derived table named X, so the criterion applies to its result
    // columns and its own WHERE clause is left intact.
    const QString head = QStringLiteral("SELECT * FROM ( ") + SQL_MAINTABLE + QStringLiteral(") X");
    QString orderBy;
    if (ListFieldOrderSelect->count() > 0)
        orderBy = QStringLiteral("/* Clausula ORDER BY */") + QStringLiteral(" order by ") + FormataOrderBy();
    // The condition 1 = 0 is never true, so the database has to accept the criterion and the sort
    // order but returns no rows. The parentheses already around c make the added AND apply to all
    // of it.
    const QString proof = head
        + (c.isEmpty() ? QStringLiteral(" where 1 = 0")
                       : QStringLiteral(" where ") + c.trimmed() + QStringLiteral(" and 1 = 0"))
        + orderBy;
    // Set before the proof runs, so after a failure it holds the refused statement. Filtro hands
    // it out only after a successful confirmation.
    ResultCommand = head + (c.isEmpty() ? QString() : QStringLiteral(" where ") + c.trimmed()) + orderBy;

    try {
        Query1->close();
        Query1->setSql(proof);
        // Done after setSql, because the parameters looked up are those of the new statement. A
        // saved parameter that the statement does not contain is skipped.
        for (const auto &pv : ParametersValues)
            if (kdata::Param *p = Query1->findParam(pv[1].toString())) {
                p->type = kdata::FieldType(pv[2].toInt());
                p->value = pv[0];
            }
        Query1->open();
        Query1->close();
    } catch (const std::exception &e) {
        Query1->close();
        kui::messageBox(QStringLiteral("Erro no filtro!\rVerifique se o CRITÉRIO DE SELEÇÃO não possui erros.\r")
                            + QString::fromUtf8(e.what()),
                        kui::MsgKind::Error, kui::mbOK, QString(), kui::MsgResult::None, this);
        // Leaving by exception keeps setModalResult from being reached, so an open window stays
        // open with the criterion still in it.
        throw kdata::Abort();
    }
    setModalResult(kui::mrOk);
}

void TF_FiltroGlobal::B_CancelaClick() { setModalResult(kui::mrCancel); }

}   // namespace kuvra
