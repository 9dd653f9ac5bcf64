// The import of the bank's custody return file: header tested against the
// agency and account, every check matched with a custody item, all or nothing.

#include "custody/custody.h"
#include "custody/custody_seq.h"
#include "routines/custody_text.h"

#include "platform/data/bulk.h"
#include "platform/data/dataset.h"
#include "platform/ui/msgbox.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <optional>
#include <vector>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace kuvra {

namespace {

using custody_text::integerText;
using custody_text::isWhole;
using custody_text::slice;
using custody_text::textOf;
using custody_text::trimmed;

// The longest line the layout has: one record.
constexpr qsizetype kMaxLine = 250;
// Lines between two progress reports.
constexpr int kProgressStep = 64;

// Reads a regular file as a stream of lines ending in LF, CR LF or a lone CR;
// the last line may have no ending. Each byte is looked at once.
class LineReader {
public:
    enum Result { Line, End, TooLong };

    explicit LineReader(const QString &path) : file_(path) {}

    void open()
    {
        // A device or a pipe never ends or blocks the import: refused before opening.
        const QFileInfo info(file_.fileName());
        if (info.exists() && !info.isFile())
            throw notRegular();
        if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw CustodyIoError(
                QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(file_.fileName(), file_.errorString()));
        struct stat st;
        if (::fstat(file_.handle(), &st) != 0 || !S_ISREG(st.st_mode))
            throw notRegular();
    }

    Result next(QByteArrayView &line)
    {
        for (;;) {
            const char *data = buf_.constData();
            const qsizetype size = buf_.size();
            for (; scan_ < size; ++scan_) {
                const char c = data[scan_];
                if (c != '\n' && c != '\r')
                    continue;
                // CR as the last byte read: an LF may follow in the next block.
                if (c == '\r' && scan_ + 1 == size && !eof_)
                    break;
                qsizetype after = scan_ + 1;
                if (c == '\r' && after < size && data[after] == '\n')
                    ++after;
                return take(scan_, after, line);
            }
            if (scan_ - pos_ > kMaxLine)
                return TooLong;
            if (eof_) {
                if (pos_ >= buf_.size())
                    return End;
                return take(buf_.size(), buf_.size(), line);
            }
            fill();
        }
    }

    // The lines of the whole file as next() would give them, counted without
    // moving the reading position.
    qint64 countLines()
    {
        qint64 lines = 0;
        char block[kChunk];
        char last = '\n';
        bool pendingCr = false;
        for (qint64 at = 0;;) {
            const ssize_t n = ::pread(file_.handle(), block, sizeof block, at);
            if (n < 0)
                throw CustodyIoError(QStringLiteral("Não foi possível ler o arquivo %1: %2")
                                         .arg(file_.fileName(), QString::fromLocal8Bit(std::strerror(errno))));
            if (n == 0)
                break;
            for (ssize_t i = 0; i < n; ++i) {
                const char c = block[i];
                // CR LF is one ending: the CR is counted unless an LF follows.
                lines += (c == '\n') | (pendingCr & (c != '\n'));
                pendingCr = c == '\r';
            }
            last = block[n - 1];
            at += n;
        }
        lines += pendingCr;
        // The last line may have no ending.
        if (last != '\n' && last != '\r')
            ++lines;
        return lines;
    }

private:
    CustodyIoError notRegular() const
    {
        return CustodyIoError(
            QStringLiteral("Não foi possível abrir o arquivo %1: não é um arquivo comum").arg(file_.fileName()));
    }

    Result take(qsizetype end, qsizetype after, QByteArrayView &line)
    {
        if (end - pos_ > kMaxLine)
            return TooLong;
        line = QByteArrayView(buf_.constData() + pos_, end - pos_);
        pos_ = scan_ = after;
        return Line;
    }

    void fill()
    {
        buf_.remove(0, pos_);
        scan_ -= pos_;
        pos_ = 0;
        const qsizetype had = buf_.size();
        buf_.resize(had + kChunk);
        const qint64 n = file_.read(buf_.data() + had, kChunk);
        if (n < 0)
            throw CustodyIoError(
                QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(file_.fileName(), file_.errorString()));
        buf_.resize(had + n);
        if (n == 0)
            eof_ = true;
    }

    static constexpr qsizetype kChunk = 1 << 16;
    QFile file_;
    QByteArray buf_;
    qsizetype pos_ = 0;   // start of the current line
    qsizetype scan_ = 0;   // first byte not yet looked at
    bool eof_ = false;
};

QString latin(QByteArrayView v) { return QString::fromLatin1(v); }

// The account's agency and number as the header writes them: at least n digits.
QString digitsAtLeast(const kdata::Field &f, int n)
{
    const QString t = textOf(f).trimmed();
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || std::fabs(d) >= 1e15)
        return t;
    const qlonglong v = std::llround(d);
    const QString digits = QString::number(v < 0 ? -v : v).rightJustified(n, QChar('0'));
    return v < 0 ? QStringLiteral("-") + digits : digits;
}

// Keys as integers when they are whole, as the item table stores them.
QVariant asNumber(double d)
{
    if (isWhole(d))
        return QVariant(qlonglong(d));
    return QVariant(d);
}

bool onlyNines(QByteArrayView v)
{
    for (char c : v)
        if (c != '9')
            return false;
    return true;
}

void backToEdit(kdata::Query &main)
{
    if (main.active() && main.state() == kdata::DataSetState::Browse)
        main.edit();
}

void discardItems(kdata::Query &itens)
{
    if (!itens.active())
        return;
    if (itens.state() == kdata::DataSetState::Edit || itens.state() == kdata::DataSetState::Insert)
        itens.cancel();
    itens.cancelUpdates();
}

[[noreturn]] void refuseHeader(kdata::Query &main, const char *text)
{
    kui::messageBox(QString::fromUtf8(text), kui::MsgKind::Warning, kui::mbOK);
    backToEdit(main);
    throw kdata::Abort();
}

[[noreturn]] void failImport(RetornoCustodiaWindow &w, const QString &detail)
{
    FalhaImportacao(w, detail);
    throw kdata::Abort();
}

// A key as the item table keeps it: whole numbers without a fraction.
QString numberText(const QVariant &v)
{
    QString t;
    if (v.isNull() || integerText(v, &t))
        return t;
    return v.toString();
}

const char *const kSqlItem =
    "SELECT /*PRG #8804*/       ID_CUSTODIA_CHEQUE_ITEM  FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM I "
    "WHERE I.ID_CUSTODIA_CHEQUE_ITEM = :ID";

// The magnetic line rebuilt from the check text: bank, agency, C2, clearing
// code, number, type, C1, account, C3. CHEQUES tells when the single-row
// lookup of the check would have found more than one.
#define KUVRA_CMC7_TXT                                                                                                 \
    "SUBSTR(:CODIGO_BARRA_TXT, 4, 3) || SUBSTR(:CODIGO_BARRA_TXT, 7, 4) || "                                           \
    "SUBSTR(:CODIGO_BARRA_TXT, 11, 1) || SUBSTR(:CODIGO_BARRA_TXT, 1, 3) || "                                          \
    "SUBSTR(:CODIGO_BARRA_TXT, 25, 6) || SUBSTR(:CODIGO_BARRA_TXT, 51, 1) || "                                         \
    "SUBSTR(:CODIGO_BARRA_TXT, 24, 1) || SUBSTR(:CODIGO_BARRA_TXT, 14, 10) || "                                        \
    "SUBSTR(:CODIGO_BARRA_TXT, 31, 1)"
const char *const kSqlCheque = "SELECT /*PRG #8804*/ MAX(I.ID_CUSTODIA_CHEQUE_ITEM) ID_CUSTODIA_CHEQUE_ITEM,\n"
                               "       (SELECT COUNT(1) FROM KUVRA_FIN.CHEQUE_PRE C\n"
                               "         WHERE C.CODIGO_BARRA = " KUVRA_CMC7_TXT ") CHEQUES\n"
                               "  FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM I\n"
                               " WHERE I.SEQUENCIAL_CHEQUE_PRE =\n"
                               "       (SELECT P.SEQUENCIAL_CHEQUE_PRE\n"
                               "          FROM KUVRA_FIN.CHEQUE_PRE P\n"
                               "         WHERE P.CODIGO_BARRA = " KUVRA_CMC7_TXT ")";
#undef KUVRA_CMC7_TXT

// Holds the item until the host's transaction ends: another import naming it
// waits here, then counts what this one stored. On the server only: the
// embedded database's transaction holds the whole database already.
const char *const kSqlPrendeItem =
    "UPDATE /*PRG #8804*/ KUVRA_FIN.CUSTODIA_CHEQUE_ITEM SET RETORNO = RETORNO WHERE ID_CUSTODIA_CHEQUE_ITEM = :ID";

// The item by its number, with how many times it was imported before.
const char *const kSqlItemImportado =
    "SELECT /*PRG #8804*/ I.ID_CUSTODIA_CHEQUE_ITEM,\n"
    "       (SELECT COUNT(1) FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM R\n"
    "         WHERE R.ID_CUSTODIA_CHEQUE_ITEM = I.ID_CUSTODIA_CHEQUE_ITEM) QUANTIDADE\n"
    "  FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM I\n"
    " WHERE I.ID_CUSTODIA_CHEQUE_ITEM = :ID";

const char *const kSqlJaImportado =
    "SELECT /*PRG #8804*/       COUNT(1) QUANTIDADE  FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM "
    "WHERE ID_CUSTODIA_CHEQUE_ITEM = :ID";

}   // namespace

QString RetiraZerosEsquerda(const QString &texto)
{
    qsizetype i = 0;
    while (i < texto.size() && texto.at(i) == QChar('0'))
        ++i;
    return texto.mid(i);
}

void FalhaImportacao(RetornoCustodiaWindow &janela, const QString &detalhe)
{
    kui::messageBox(QString::fromUtf8(custody_msg::kFalha) + detalhe, kui::MsgKind::Error, kui::mbOK);
    discardItems(*janela.Q_RetornoCustodia());
    backToEdit(*janela.MainTable());
}

void LeRetornoCustodia(RetornoCustodiaWindow **janela)
{
    if (!janela || !*janela)
        throw std::invalid_argument("LeRetornoCustodia: no return window");
    RetornoCustodiaWindow &w = **janela;
    kdata::Query &main = *w.MainTable();
    kdata::Query &itens = *w.Q_RetornoCustodia();

    LineReader in(main.fieldByName(QStringLiteral("NOME_ARQUIVO")).asString());
    in.open();
    int linha = 1;
    // a text editor's UTF-8 mark: the first line is then too long, but the file is
    // simply not the bank's
    {
        QFile head(main.fieldByName(QStringLiteral("NOME_ARQUIVO")).asString());
        if (head.open(QIODevice::ReadOnly) && head.read(3) == QByteArray("\xEF\xBB\xBF"))
            refuseHeader(main, custody_msg::kLayoutBom);
    }

    QByteArrayView line;
    const LineReader::Result primeira = in.next(line);
    if (primeira == LineReader::TooLong)
        failImport(w, QString::fromUtf8(custody_msg::kLinhaLonga) + QString::number(linha));
    if (primeira == LineReader::End)
        line = QByteArrayView();
    if (trimmed(slice(line, 78, 5)) != QByteArrayView("COMPE"))
        refuseHeader(main, custody_msg::kLayout);
    if (latin(trimmed(slice(line, 48, 4))) != digitsAtLeast(main.fieldByName(QStringLiteral("CODIGO_AGENCIA")), 4))
        refuseHeader(main, custody_msg::kAgencia);
    if (latin(trimmed(slice(line, 56, 10))) != digitsAtLeast(main.fieldByName(QStringLiteral("NUMERO_CONTA")), 10))
        refuseHeader(main, custody_msg::kConta);

    const QVariant retorno = asNumber(main.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).asFloat());

    // From here on, any failure leaves nothing of this file in the item cache,
    // so that no later save of the host can store part of it.
    try {
        kdb::Session &sessao = sessionOf(QStringLiteral("Data_Base"));
        const bool servidor = sessao.isServer();
        // On the embedded database the item and its earlier imports are read in one
        // statement; the server holds the item between the two.
        Lookup qItem(sessao, servidor ? kSqlItem : kSqlItemImportado), qCheque(sessao, kSqlCheque);
        std::optional<Lookup> qPrende, qCount;
        SequenceReader sequencia(sessao, QString::fromUtf8(custody_msg::kSequenciaRetorno));

        // What each accepted line becomes, kept small: a large file's items are
        // inserted once the whole file has passed, not held as rows of the query.
        struct Novo {
            double id;   // from the sequence
            qlonglong item;   // the item's key, when whole (always, for the suite's keys)
        };
        std::vector<Novo> novos;
        QHash<qint64, int> vistos;   // item -> line that named it
        QHash<QString, int> vistosTexto;   // items that are no whole number
        QHash<int, QString> textos;   // their text, by position in novos

        // A file changed under the import may hold more lines than counted.
        qint64 linhas = in.countLines();
        const auto progresso = [&] {
            linhas = qMax<qint64>(linhas, linha);
            if (!w.progresso(linha, linhas))
                failImport(w, QString::fromUtf8(custody_msg::kCancelada));
        };
        // How often an item was imported before: given with the item, or counted
        // after the server holds it.
        const auto importados = [&](const QString &item, const QVariant *contados) {
            if (contados)
                return contados->toDouble();
            if (!qCount)
                qCount.emplace(sessao, kSqlJaImportado);
            if (servidor) {
                if (!qPrende)
                    qPrende.emplace(sessao, kSqlPrendeItem);
                qPrende->run(item);
            }
            qCount->run(item);
            return qCount->value(0).toDouble();
        };

        for (LineReader::Result r; (r = in.next(line)) != LineReader::End;) {
            ++linha;
            if (linha % kProgressStep == 0)
                progresso();
            if (r == LineReader::TooLong)
                failImport(w, QString::fromUtf8(custody_msg::kLinhaLonga) + QString::number(linha));
            if (onlyNines(trimmed(slice(line, 1, 47))))
                continue;

            const QString numero = RetiraZerosEsquerda(latin(trimmed(slice(line, 132, 13))));
            QVariant chave;
            double jaImportados = 0;
            if (!numero.isEmpty()) {
                if (!qItem.run(numero))
                    failImport(w,
                               QString::fromUtf8(custody_msg::kItemNaoEncontrado) + numero + QStringLiteral(". Linha: ")
                                   + QString::number(linha));
                chave = qItem.value(0);
                const QVariant contados = qItem.value(1);
                jaImportados = importados(numberText(chave), servidor ? nullptr : &contados);
            } else {
                const QString cheque = latin(trimmed(slice(line, 1, 53)));
                const bool linhaLida = qCheque.run(cheque);
                // Two checks of one magnetic line: the server's single-row error.
                if (linhaLida && qCheque.value(1).toDouble() > 1)
                    throw kdb::DbError(1427, QStringLiteral("single-row subquery returns more than one row"));
                const bool achou = linhaLida && !qCheque.isNull(0);
                if (!achou)
                    failImport(w,
                               QString::fromUtf8(custody_msg::kChequeNaoEncontrado) + cheque
                                   + QStringLiteral(". Linha: ") + QString::number(linha));
                chave = qCheque.value(0);
                jaImportados = importados(numberText(chave), nullptr);
            }
            if (jaImportados != 0)
                failImport(w, QString::fromUtf8(custody_msg::kJaImportado) + QString::number(linha));

            // The same item twice in one file would be stored twice.
            QString texto;
            const bool inteiro = integerText(chave, &texto);
            if (!inteiro)
                texto = numberText(chave);
            const int antes = inteiro ? vistos.value(chave.toLongLong(), 0) : vistosTexto.value(texto, 0);
            if (antes != 0)
                failImport(w,
                           QString::fromUtf8(custody_msg::kItemRepetido) + texto
                               + QStringLiteral(" (também na linha %1). Linha: %2").arg(antes).arg(linha));
            if (inteiro)
                vistos.insert(chave.toLongLong(), linha);
            else {
                vistosTexto.insert(texto, linha);
                textos.insert(int(novos.size()), texto);
            }
            novos.push_back({sequencia.next(), inteiro ? chave.toLongLong() : 0});
        }
        progresso();
        vistos = {};
        vistosTexto = {};

        // The whole file passed: its items go in through the window's insert statement.
        if (novos.empty())
            return;
        const int colId = itens.fieldByName(QStringLiteral("ID_CUSTODIA_RETORNO_ITEM")).index();
        const int colRetorno = itens.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).index();
        const int colItem = itens.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_ITEM")).index();
        size_t proximo = 0;
        kdata::insertRows(itens, [&](std::vector<QVariant> &valores) {
            if (proximo == novos.size())
                return false;
            const Novo &n = novos[proximo];
            valores[size_t(colId)] = asNumber(n.id);
            valores[size_t(colRetorno)] = retorno;
            const auto texto = textos.constFind(int(proximo));
            valores[size_t(colItem)] = texto != textos.constEnd() ? QVariant(texto.value()) : QVariant(n.item);
            ++proximo;
            return true;
        });
    } catch (...) {
        discardItems(itens);
        throw;
    }
}

}   // namespace kuvra
