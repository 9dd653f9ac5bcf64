/*
 * Reads an OFX bank or card statement into entries, then matches each entry's text against a
 * bank's mappings to find its history code. LeExtratoOfx checks the header, settles the encoding
 * from the bytes and hands the body to Leitor, a one-pass reader that keeps a stack of open
 * elements and one start tag still undecided. An entry is accepted or refused when it closes, and
 * gets its account data when the statement around it closes. A structural error empties the lists,
 * so the caller gets a whole statement or a message. ConfereExtrato works afterwards on plain
 * lists.
 */
#include "routines/ConferenciaExtrato.h"

#include "platform/data/dataset.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cstring>

namespace kuvra {

namespace {

// Checked before the file is opened, because LeExtratoOfx loads the whole content into memory at
// once.
constexpr qint64 kMaiorArquivo = 64LL * 1024 * 1024;
constexpr int kMaiorProfundidade = 64;   // a real statement nests about 8 deep
// Smallest distance in bytes between two progress calls. The calls come between tags, so a long
// text can widen the gap.
constexpr qint64 kPassoProgresso = 256 * 1024;

// Trims the ends and folds case; spaces inside the text stay, so two blanks between words do not
// equal one.
QString semEspacos(const QString &s) { return s.trimmed().toUpper(); }

// ---------------------------------------------------------------- encoding

// Whether the bytes are well-formed UTF-8 (no overlongs, surrogates or code
// points above U+10FFFF); oito tells whether any byte is not ASCII.
bool utf8Valido(const char *p, qsizetype n, bool &oito)
{
    // oito is set before a sequence is checked, so a false result comes with oito true.
    // LeExtratoOfx needs that to warn about text that is not UTF-8.
    oito = false;
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    for (qsizetype i = 0; i < n;) {
        const unsigned c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        oito = true;
        // k is how many continuation bytes follow, minimo the smallest code point that needs this
        // length, cp the bits gathered so far. For C3 A9, k is 1 and cp goes from 0x03 to (0x03 <<
        // 6) | 0x29 = 0xE9.
        int k;
        unsigned minimo, cp;
        if ((c & 0xE0) == 0xC0) {
            k = 1;
            minimo = 0x80;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            k = 2;
            minimo = 0x800;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            k = 3;
            minimo = 0x10000;
            cp = c & 0x07;
        } else
            return false;
        // The sequence needs k bytes after b[i]. This test keeps the loop below from reading past
        // the end when the sequence is cut short.
        if (n - i <= k)
            return false;
        for (int j = 1; j <= k; ++j) {
            if ((b[i + j] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b[i + j] & 0x3F);
        }
        // C0 80 gives cp 0, below its minimum of 0x80, so an overlong form is rejected although
        // its bit pattern fits.
        if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += k + 1;
    }
    return true;
}

// windows-1252 is Latin-1 but for 0x80-0x9F; its five holes stay C1 codes.
const char16_t kDe1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                              0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                              0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decodifica(const char *p, qsizetype n, bool utf8)
{
    if (utf8)
        return QString::fromUtf8(p, n);
    QString s(n, Qt::Uninitialized);
    QChar *o = s.data();
    for (qsizetype i = 0; i < n; ++i) {
        // The cast matters: where char is signed, bytes from 0x80 up would be negative and miss
        // the table's range.
        const auto c = static_cast<unsigned char>(p[i]);
        o[i] = c >= 0x80 && c < 0xA0 ? QChar(kDe1252[c - 0x80]) : QChar(c);
    }
    return s;
}

// The text of the bytes, with the character references SGML and XML share.
QString textoDe(const char *p, qsizetype n, bool utf8)
{
    // Shortcut for text without references. Searching the raw bytes works in both encodings, since
    // the ampersand's byte never occurs inside a UTF-8 multi-byte sequence.
    const char *amp = static_cast<const char *>(std::memchr(p, '&', size_t(n)));
    if (!amp)
        return decodifica(p, n, utf8);
    QString r;
    qsizetype i = 0;
    while (i < n) {
        const char *a = static_cast<const char *>(std::memchr(p + i, '&', size_t(n - i)));
        const qsizetype e = a ? a - p : n;
        r += decodifica(p + i, e - i, utf8);
        if (!a)
            break;
        // f looks for the semicolon at most 11 bytes after the ampersand, which allows names of up
        // to 10 characters. Another ampersand or a '<' ends the search, so a loose ampersand is
        // not joined to a real reference after it.
        qsizetype f = e + 1;
        while (f < n && f - e <= 10 && p[f] != ';' && p[f] != '&' && p[f] != '<')
            ++f;
        // An empty name means that no semicolon was found. It matches no case below, so cp stays 0
        // and the ampersand is kept as text.
        const QByteArray nome = f < n && p[f] == ';' ? QByteArray(p + e + 1, f - e - 1) : QByteArray();
        char32_t cp = 0;
        if (nome == "amp")
            cp = '&';
        else if (nome == "lt")
            cp = '<';
        else if (nome == "gt")
            cp = '>';
        else if (nome == "quot")
            cp = '"';
        else if (nome == "apos")
            cp = '\'';
        else if (nome == "nbsp")
            cp = 0xA0;
        else if (nome.startsWith('#')) {
            bool ok = false;
            const uint v = nome.size() > 1 && (nome[1] == 'x' || nome[1] == 'X') ? nome.mid(2).toUInt(&ok, 16)
                                                                                 : nome.mid(1).toUInt(&ok);
            // Zero, surrogates and values above 0x10FFFF are not characters and stay as written;
            // "&#65;" and "&#x41;" both give A.
            if (ok && v > 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF))
                cp = v;
        }
        if (cp) {
            r += QString::fromUcs4(&cp, 1);
            // Scanning resumes after the semicolon and does not look at the result again, so
            // "&amp;lt;" gives "&lt;" and is not decoded twice.
            i = f + 1;
        } else {   // not a reference: the ampersand is text
            r += QLatin1Char('&');
            i = e + 1;
        }
    }
    return r;
}

// ---------------------------------------------------------------- values

// YYYYMMDD[HHMM[SS[.XXX]]][[offset[:zone]]]: the day is the one written,
// whatever the offset says, so a statement reads the same in every time zone.
QDate dataOfx(const QString &s)
{
    // Time and offset are matched so that malformed ones are refused, but the day comes from the
    // first three groups alone: "20240131235959[-3:BRT]" gives 31 January 2024.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:(\\d{2})(\\d{2})(?:(\\d{2})(?:\\.\\d{1,6})?)?)?"
                       "\\s*(?:\\[\\s*[+-]?\\d{1,4}(?:\\.\\d{1,2})?(?::[A-Za-z0-9 _/+-]*)?\\])?$"));
    const auto m = re.match(s.trimmed());
    if (!m.hasMatch())
        return QDate();
    if (m.hasCaptured(4) && (m.captured(4).toInt() > 23 || m.captured(5).toInt() > 59))
        return QDate();
    // Second 60 passes, as a leap second is written that way.
    if (m.hasCaptured(6) && m.captured(6).toInt() > 60)
        return QDate();
    // QDate checks the calendar: 20230229 fits the pattern but gives an invalid date, which
    // fechaLancamento tests with isValid().
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// An amount with a point or a comma before the cents, as the standard allows;
// digit grouping, symbols and lost cents are refused.
bool valorOfx(const QString &bruto, qint64 &centavos, QString &motivo)
{
    const QString s = bruto.trimmed();
    // Either group of digits may be empty, so ".5" and "5." pass; the test below refuses a sign or
    // a separator standing alone.
    static const QRegularExpression re(QStringLiteral("^([+-]?)(\\d*)(?:[.,](\\d*))?$"));
    const auto m = re.match(s);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty())) {
        // This pattern only picks the message. "1.234,56" fails the first one, having two
        // separators, but is made of digits and separators, so it is reported as grouping.
        static const QRegularExpression agrupado(QStringLiteral("^[+-]?\\d[\\d.,]*$"));
        motivo = agrupado.match(s).hasMatch()
            ? QStringLiteral("valor \"%1\" com separador de milhar (só um ponto ou uma vírgula antes dos centavos)")
                  .arg(s)
            : QStringLiteral("valor \"%1\" não é um número").arg(s);
        return false;
    }
    const QString inteiro = m.captured(2);
    QString frac = m.captured(3);
    // Zeros after the second place carry no value, so the fraction of "12,3400" is cut to "34";
    // "12,345" keeps three digits and is refused rather than rounded.
    while (frac.size() > 2 && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (frac.size() > 2) {
        motivo = QStringLiteral("valor \"%1\" com mais de duas casas decimais").arg(s);
        return false;
    }
    // Fifteen digits times 100 stay below 10^17, well inside qint64, so the sum below cannot
    // overflow. Leading zeros count toward the limit.
    if (inteiro.size() > 15) {
        motivo = QStringLiteral("valor \"%1\" grande demais").arg(s);
        return false;
    }
    // Padding makes a single digit mean tens of cents: for "7,5" the fraction becomes "500", cut
    // to "50", and the result is 750. The sign is applied last because the whole part of "-0,50"
    // is 0 and could not carry it.
    centavos = inteiro.toLongLong() * 100 + (frac + QStringLiteral("00")).left(2).toLongLong();
    if (m.captured(1) == QLatin1String("-"))
        centavos = -centavos;
    return true;
}

// ---------------------------------------------------------------- the document

// Elements that never hold others, though SGML may leave them empty and open.
bool folhaConhecida(const QByteArray &n)
{
    // Without this list, an empty MEMO in a file that closes MEMO elsewhere would be opened as an
    // aggregate and swallow the fields after it.
    static const QSet<QByteArray> nomes = {
        "TRNTYPE",    "DTPOSTED", "DTUSER",   "DTAVAIL",  "TRNAMT",  "FITID",    "CORRECTFITID", "CORRECTACTION",
        "SRVRTID",    "CHECKNUM", "REFNUM",   "SIC",      "PAYEEID", "NAME",     "EXTDNAME",     "MEMO",
        "CURRATE",    "CURSYM",   "BANKID",   "BRANCHID", "ACCTID",  "ACCTTYPE", "ACCTKEY",      "CURDEF",
        "DTSTART",    "DTEND",    "DTSERVER", "LANGUAGE", "CODE",    "SEVERITY", "MESSAGE",      "TRNUID",
        "BALAMT",     "DTASOF",   "BROKERID", "ADDR1",    "ADDR2",   "ADDR3",    "CITY",         "STATE",
        "POSTALCODE", "COUNTRY",  "PHONE"};
    return nomes.contains(n);
}

bool agregadoConhecido(const QByteArray &n)
{
    // These names open as aggregates when they have no text, even if the file never closes them.
    // The missing end tag is then reported, instead of the element passing for an empty leaf.
    static const QSet<QByteArray> nomes = {"OFX",
                                           "SIGNONMSGSRSV1",
                                           "SONRS",
                                           "STATUS",
                                           "FI",
                                           "BANKMSGSRSV1",
                                           "STMTTRNRS",
                                           "STMTRS",
                                           "BANKACCTFROM",
                                           "BANKACCTTO",
                                           "BANKTRANLIST",
                                           "STMTTRN",
                                           "PAYEE",
                                           "CURRENCY",
                                           "ORIGCURRENCY",
                                           "LEDGERBAL",
                                           "AVAILBAL",
                                           "CREDITCARDMSGSRSV1",
                                           "CCSTMTTRNRS",
                                           "CCSTMTRS",
                                           "CCACCTFROM",
                                           "CCACCTTO",
                                           "INVSTMTMSGSRSV1",
                                           "INVSTMTTRNRS",
                                           "INVSTMTRS",
                                           "INVACCTFROM",
                                           "INVTRANLIST",
                                           "INVBANKTRAN",
                                           "INVPOSLIST",
                                           "INVBAL",
                                           "SECLISTMSGSRSV1"};
    return nomes.contains(n);
}

// What an open element means to the reader, set in abre from its name and its parent's role. folha
// and fecha go by the role of the open element, so ACCTID counts under BANKACCTFROM of a statement
// and is ignored under BANKACCTTO.
enum class Papel {
    Outro,
    Extrato,
    ExtratoCartao,
    Investimento,
    ListaInvestimento,
    Ignorado,
    Lancamento,
    Pagador,
    ContaBanco,
    ContaCartao
};

// Works over data it does not own: the bytes, the result and the progress callback are held by
// pointer or reference and must outlive it. Its state is not reset, so one object reads one
// document.
class Leitor {
public:
    Leitor(const QByteArray &dados, qsizetype inicio, bool utf8, ExtratoOfx &e, const ProgressoLeitura &progresso)
        : d_(dados.constData()), n_(dados.size()), pos_(inicio), utf8_(utf8), e_(e), progresso_(progresso)
    {
        // The header lines before the body count too, so messages give line numbers of the whole
        // file.
        contaLinhas(0, inicio);
        // SGML leaves need no end tag: an element is taken as an aggregate when
        // the file closes that name somewhere (or it is a known one).
        for (const char *q = d_; (q = static_cast<const char *>(std::memchr(q, '<', size_t(d_ + n_ - q))));) {
            ++q;
            if (q < d_ + n_ && *q == '/') {
                const char *f = ++q;
                while (f < d_ + n_ && *f != '>' && *f != '<' && *f != ' ' && *f != '\t' && *f != '\r' && *f != '\n')
                    ++f;
                fechados_.insert(QByteArray(q, f - q).toUpper());
            }
        }
    }

    // Returns false with e_.erro set at the first structural problem. Entries with a bad date or
    // amount do not stop it; they go to e_.recusados.
    bool le();

private:
    struct Aberto {
        QByteArray nome;
        int linha;
        Papel papel;
        qsizetype primeiro;   // statements: their first entry in the list
    };
    // A start tag whose kind is not yet known. SGML writes leaves and aggregates alike, so the
    // decision waits for the next tag, and any text in between makes it a leaf.
    struct Pendente {
        QByteArray nome;
        int linha = 0;
        QString texto;
        bool temTexto = false;
    };
    // Keeps the first value and the number of times the field came, so that a repeated date or
    // amount can be refused when the entry closes.
    struct Campo {
        QString valor;
        int vezes = 0;
    };

    // Adds the line breaks of a stretch already handled. A stretch counted twice or skipped would
    // shift the line numbers of later messages.
    void contaLinhas(qsizetype de, qsizetype ate)
    {
        for (const char *q = d_ + de, *f = d_ + ate;
             (q = static_cast<const char *>(std::memchr(q, '\n', size_t(f - q))));) {
            ++linha_;
            ++q;
        }
    }
    // The reason is a phrase without subject or full stop, since LeExtratoOfx puts the file name
    // before it and the stop after it. The cancelling message is the exception: it is a whole
    // sentence and is used as it is.
    bool falha(const QString &motivo)
    {
        e_.erro = motivo;
        return false;
    }
    bool incompleto() { return falha(QStringLiteral("está incompleto: termina antes de </OFX>")); }
    bool texto(qsizetype de, qsizetype ate, bool cdata);
    bool inicio(const QByteArray &nome, bool vazio);
    bool fim(const QByteArray &nome);
    bool resolvePendente();
    bool abre(const QByteArray &nome, int linha);
    void fecha(const Aberto &a);
    void folha(const QByteArray &nome, const QString &valor);
    void fechaLancamento(const Aberto &a);

    const char *d_;
    qsizetype n_, pos_;
    bool utf8_;
    ExtratoOfx &e_;
    const ProgressoLeitura &progresso_;
    int linha_ = 1;
    QSet<QByteArray> fechados_;
    QList<Aberto> pilha_;
    bool temPendente_ = false;
    Pendente pendente_;
    // Tells an empty stack before the root from one after it: before, OFX must open; after, new
    // elements are refused.
    bool fechouRaiz_ = false;
    // the entry and the account being read
    QHash<QByteArray, Campo> campos_;
    QString pagador_;
    // These belong to the open statement: abre clears them when one starts, and fecha copies them
    // to its entries.
    QString bancoId_, agencia_, contaId_;
};

bool Leitor::le()
{
    // Each round takes the text up to the next '<' and then one piece of markup. pos_ and linha_
    // move past a tag only after it was handled, so inicio and fim see the line where the tag
    // starts.
    qsizetype proximoAviso = pos_ + kPassoProgresso;
    while (pos_ < n_) {
        if (progresso_ && pos_ >= proximoAviso) {
            proximoAviso = pos_ + kPassoProgresso;
            if (!progresso_(pos_, n_)) {
                e_.cancelado = true;
                return falha(QStringLiteral("Leitura do extrato cancelada."));
            }
        }
        const char *lt = static_cast<const char *>(std::memchr(d_ + pos_, '<', size_t(n_ - pos_)));
        const qsizetype t = lt ? lt - d_ : n_;
        if (t > pos_ && !texto(pos_, t, false))
            return false;
        contaLinhas(pos_, t);
        pos_ = t;
        if (!lt)
            break;
        // The comparison stops at the terminating zero that QByteArray keeps after its data, so a
        // '<' among the last bytes does not lead past the buffer.
        auto comeca = [&](const char *s) { return qstrncmp(d_ + pos_, s, qstrlen(s)) == 0; };
        auto ate = [&](const char *fimTexto) -> qsizetype {
            const QByteArrayView resto(d_ + pos_, n_ - pos_);
            const qsizetype i = resto.indexOf(QByteArrayView(fimTexto));
            return i < 0 ? -1 : pos_ + i;
        };
        if (comeca("<!--") || comeca("<?") || comeca("<![CDATA[") || comeca("<!")) {
            const bool cdata = comeca("<![CDATA[");
            // The order matters: a comment also starts with "<!", and testing that shorter form
            // first would end it at the first '>' inside it.
            const char *fecho = comeca("<!--") ? "-->" : comeca("<?") ? "?>" : cdata ? "]]>" : ">";
            const qsizetype f = ate(fecho);
            if (f < 0)
                return incompleto();
            // Skips the nine characters of the opening mark. The true flag leaves references
            // undecoded, since an ampersand in CDATA is plain text.
            if (cdata && !texto(pos_ + 9, f, true))
                return false;
            contaLinhas(pos_, f);
            pos_ = f + qsizetype(qstrlen(fecho));
            continue;
        }
        const bool fecho = pos_ + 1 < n_ && d_[pos_ + 1] == '/';
        const qsizetype ini = pos_ + (fecho ? 2 : 1);
        // A name must begin with a letter or an underscore, so the sign in "A < B" is text: the
        // pieces before and after it are joined around it in pendente_.
        if (ini >= n_ || !(QChar::isLetter(uchar(d_[ini])) || d_[ini] == '_')) {
            // a lone '<' in SGML text
            if (!texto(pos_, pos_ + 1, false))
                return false;
            ++pos_;
            continue;
        }
        const char *gt = static_cast<const char *>(std::memchr(d_ + ini, '>', size_t(n_ - ini)));
        if (!gt)
            return incompleto();
        const qsizetype f = gt - d_;
        // The name ends at the first blank or slash, which drops attributes and the slash of a
        // self-closing tag.
        qsizetype nf = ini;
        while (nf < f && d_[nf] != ' ' && d_[nf] != '\t' && d_[nf] != '\r' && d_[nf] != '\n' && d_[nf] != '/')
            ++nf;
        const QByteArray nome = QByteArray(d_ + ini, nf - ini).toUpper();
        const bool vazio = !fecho && f > ini && d_[f - 1] == '/';
        if (!(fecho ? fim(nome) : inicio(nome, vazio)))
            return false;
        contaLinhas(pos_, f);
        pos_ = f + 1;
    }
    // Running out of bytes is not enough. A file cut in the middle leaves a pending tag or open
    // elements, and accepting it would hide the entries that are gone.
    if (temPendente_ || !pilha_.isEmpty() || !fechouRaiz_)
        return incompleto();
    return true;
}

bool Leitor::texto(qsizetype de, qsizetype ate, bool cdata)
{
    if (fechouRaiz_) {
        // what some systems leave after the document: blanks, NULs, Ctrl-Z
        for (qsizetype i = de; i < ate; ++i) {
            const char c = d_[i];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0' && c != '\x1A') {
                // Counts only up to the offending character, so the message gives its line and not
                // the one where the text began.
                contaLinhas(de, i);
                return falha(QStringLiteral("tem conteúdo depois de </OFX> (linha %1)").arg(linha_));
            }
        }
        return true;
    }
    if (!temPendente_)
        return true;   // blanks between tags
    const QString t = cdata ? decodifica(d_ + de, ate - de, utf8_) : textoDe(d_ + de, ate - de, utf8_);
    // Text can arrive in pieces, around a comment, a CDATA block or a lone '<'. Trimming waits
    // until the leaf is finished, which keeps the blanks between pieces.
    pendente_.texto += t;
    if (!pendente_.temTexto && !t.trimmed().isEmpty())
        pendente_.temTexto = true;
    return true;
}

bool Leitor::resolvePendente()
{
    if (!temPendente_)
        return true;
    temPendente_ = false;
    const Pendente p = std::move(pendente_);
    // temTexto is a plain bool and survives the move. Without a fresh Pendente the next element
    // would start as if it had text and be taken for a leaf.
    pendente_ = Pendente();
    // Text decides first. Without it, a known leaf stays a leaf, a known aggregate opens, and an
    // unknown name opens only if the file closes it somewhere; otherwise it would stay open to the
    // end and make the file look incomplete.
    if (p.temTexto || folhaConhecida(p.nome) || (!agregadoConhecido(p.nome) && !fechados_.contains(p.nome))) {
        folha(p.nome, p.temTexto ? p.texto.trimmed() : QString());
        return true;
    }
    return abre(p.nome, p.linha);
}

bool Leitor::inicio(const QByteArray &nome, bool vazio)
{
    // A new start tag settles the previous one, and this has to come before the stack is tested:
    // OFX itself enters the stack here, when its first child arrives.
    if (!resolvePendente())
        return false;
    if (fechouRaiz_)
        return falha(QStringLiteral("tem conteúdo depois de </OFX> (linha %1)").arg(linha_));
    if (pilha_.isEmpty() && nome != "OFX")
        return falha(
            QStringLiteral("começa por <%1>, não por <OFX> (linha %2)").arg(QString::fromLatin1(nome)).arg(linha_));
    if (vazio) {
        folha(nome, QString());
        return true;
    }
    temPendente_ = true;
    pendente_.nome = nome;
    pendente_.linha = linha_;
    return true;
}

bool Leitor::fim(const QByteArray &nome)
{
    // The end tag follows its own start tag with no element between them, so this is a leaf and
    // does not reach the stack.
    if (temPendente_ && pendente_.nome == nome) {
        temPendente_ = false;
        folha(nome, pendente_.temTexto ? pendente_.texto.trimmed() : QString());
        pendente_ = Pendente();
        return true;
    }
    if (!resolvePendente())
        return false;
    if (pilha_.isEmpty())
        return falha(
            QStringLiteral("fecha </%1> sem tê-lo aberto (linha %2)").arg(QString::fromLatin1(nome)).arg(linha_));
    if (pilha_.last().nome != nome) {
        // SGML leaves close themselves; an aggregate is closed by its own end tag only
        if (folhaConhecida(nome) || !agregadoConhecido(nome)) {
            // If a MEMO holds "a <b> c", the tag B ends the MEMO with the value "a", and the later
            // end tag of MEMO finds nothing open and is skipped. When the name is open further
            // down the stack, an inner element was left unclosed and the error below applies.
            bool aberto = false;
            for (const Aberto &a : pilha_)
                aberto = aberto || a.nome == nome;
            if (!aberto)
                return true;   // the end tag of a leaf already read
        }
        return falha(QStringLiteral("fecha </%1> na linha %2, mas <%3> da linha %4 não foi fechado")
                         .arg(QString::fromLatin1(nome))
                         .arg(linha_)
                         .arg(QString::fromLatin1(pilha_.last().nome))
                         .arg(pilha_.last().linha));
    }
    const Aberto a = pilha_.takeLast();
    fecha(a);
    if (pilha_.isEmpty())
        fechouRaiz_ = true;
    return true;
}

bool Leitor::abre(const QByteArray &nome, int linha)
{
    if (pilha_.size() >= kMaiorProfundidade)
        return falha(QStringLiteral("aninha elementos além de %1 níveis (<%2> na linha %3): não é um extrato")
                         .arg(kMaiorProfundidade)
                         .arg(QString::fromLatin1(nome))
                         .arg(linha));
    const Papel pai = pilha_.isEmpty() ? Papel::Outro : pilha_.last().papel;
    // The parent's role is tested before the name, so an STMTTRN inside the INVBANKTRAN of an
    // investment list is not taken as a bank entry.
    Papel papel = Papel::Outro;
    if (pai == Papel::Ignorado) {
        papel = Papel::Ignorado;
    } else if (pai == Papel::ListaInvestimento) {
        papel = Papel::Ignorado;   // a buy, a sale, an income...: not a bank entry
        // Only direct children of the list are counted. What they contain inherits Ignorado, so
        // one transaction adds one.
        ++e_.deixadosDeFora;
    } else if (nome == "INVTRANLIST") {
        papel = Papel::ListaInvestimento;
    } else if (nome == "STMTRS" || nome == "CCSTMTRS" || nome == "INVSTMTRS") {
        papel = nome == "STMTRS" ? Papel::Extrato : nome == "CCSTMTRS" ? Papel::ExtratoCartao : Papel::Investimento;
        // A file may hold several statements; without clearing, one that names no account would
        // take the account of the one before.
        bancoId_.clear();
        agencia_.clear();
        contaId_.clear();
    } else if (nome == "STMTTRN") {
        if (pai == Papel::Lancamento)
            return falha(
                QStringLiteral("tem <STMTTRN> na linha %1 dentro de outro lançamento, que não foi fechado").arg(linha));
        papel = Papel::Lancamento;
        campos_.clear();
        pagador_.clear();
    } else if (nome == "PAYEE" && pai == Papel::Lancamento) {
        papel = Papel::Pagador;
    } else if (nome == "BANKACCTFROM" && pai == Papel::Extrato) {
        papel = Papel::ContaBanco;
    } else if (nome == "CCACCTFROM" && pai == Papel::ExtratoCartao) {
        papel = Papel::ContaCartao;
    }
    // The current list size is the index of the next accepted entry. If a first statement left 3
    // entries, the second stores 3, and fecha fills from there without touching entries 0 to 2.
    pilha_.append({nome, linha, papel, e_.lancamentos.size()});
    return true;
}

void Leitor::folha(const QByteArray &nome, const QString &valor)
{
    if (pilha_.isEmpty())
        return;
    // A leaf belongs to the innermost open element: NAME under PAYEE goes to pagador_ and does not
    // replace the entry's own NAME.
    switch (pilha_.last().papel) {
    case Papel::Lancamento: {
        Campo &c = campos_[nome];
        if (c.vezes++ == 0)
            c.valor = valor;
        break;
    }
    case Papel::Pagador:
        if (nome == "NAME")
            pagador_ = valor;
        break;
    case Papel::ContaBanco:
        if (nome == "BANKID")
            bancoId_ = valor;
        else if (nome == "BRANCHID")
            agencia_ = valor;
        else if (nome == "ACCTID")
            contaId_ = valor;
        break;
    case Papel::ContaCartao:
        if (nome == "ACCTID")
            contaId_ = valor;
        break;
    default: break;
    }
}

void Leitor::fechaLancamento(const Aberto &a)
{
    // Reasons are gathered before refusing, so one message can name a bad date and a bad amount
    // together.
    QStringList motivos;
    // A field that did not come gives a Campo with vezes 0 and an empty value, without being
    // inserted in the hash.
    auto campo = [this](const char *nome) { return campos_.value(QByteArray(nome)); };
    LancamentoExtrato l;
    l.linha = a.linha;
    l.identificador = campo("FITID").valor;
    const Campo data = campo("DTPOSTED"), valor = campo("TRNAMT");
    if (data.vezes == 0 || data.valor.isEmpty())
        motivos << QStringLiteral("sem data de lançamento (DTPOSTED)");
    else if (!(l.data = dataOfx(data.valor)).isValid())
        motivos << QStringLiteral("data de lançamento \"%1\" inválida").arg(data.valor);
    if (valor.vezes == 0 || valor.valor.isEmpty()) {
        motivos << QStringLiteral("sem valor (TRNAMT)");
    } else {
        QString motivo;
        if (!valorOfx(valor.valor, l.valorCentavos, motivo))
            motivos << motivo;
    }
    if (data.vezes > 1)
        motivos << QStringLiteral("mais de uma data de lançamento (DTPOSTED)");
    if (valor.vezes > 1)
        motivos << QStringLiteral("mais de um valor (TRNAMT)");
    if (!motivos.isEmpty()) {
        e_.recusados.append({a.linha, l.identificador, motivos.join(QStringLiteral("; "))});
        return;
    }
    // The sign decides the side; a zero amount has none, so TRNTYPE does. valorCentavos keeps its
    // sign, and a debit stays negative.
    l.credito = l.valorCentavos > 0
        || (l.valorCentavos == 0 && campo("TRNTYPE").valor.compare(QLatin1String("CREDIT"), Qt::CaseInsensitive) == 0);
    const QString memo = campo("MEMO").valor, nome = campo("NAME").valor;
    // ConfereExtrato matches on this text, so the preference for MEMO, then NAME, then the payee's
    // name decides which mappings can apply.
    l.texto = !memo.isEmpty() ? memo : !nome.isEmpty() ? nome : pagador_;
    e_.lancamentos.append(l);
}

void Leitor::fecha(const Aberto &a)
{
    switch (a.papel) {
    case Papel::Lancamento: fechaLancamento(a); break;
    case Papel::Extrato:
    case Papel::ExtratoCartao: {
        // the account may come before or after the list of entries
        const bool cartao = a.papel == Papel::ExtratoCartao;
        // Branch "0012" and account "3456" give "0012 / 3456"; a branch without an account leaves
        // conta empty.
        const QString conta =
            agencia_.isEmpty() || contaId_.isEmpty() ? contaId_ : agencia_ + QStringLiteral(" / ") + contaId_;
        for (qsizetype i = a.primeiro; i < e_.lancamentos.size(); ++i) {
            LancamentoExtrato &l = e_.lancamentos[i];
            l.banco = cartao ? QString() : bancoId_;
            l.conta = conta;
            l.cartao = cartao;
        }
        if (!cartao && !bancoId_.isEmpty() && !e_.bancos.contains(bancoId_))
            e_.bancos << bancoId_;
        break;
    }
    default: break;
    }
}

}   // namespace

ExtratoOfx LeExtratoOfx(const QString &caminho, const ProgressoLeitura &progresso)
{
    ExtratoOfx e;
    const QFileInfo info(caminho);
    if (!info.exists()) {
        e.erro = QStringLiteral("Arquivo \"%1\" não encontrado.").arg(caminho);
        return e;
    }
    if (!info.isFile()) {
        e.erro = QStringLiteral("\"%1\" não é um arquivo comum.").arg(caminho);
        return e;
    }
    if (info.size() > kMaiorArquivo) {
        e.erro = QStringLiteral("O arquivo \"%1\" é grande demais para um extrato (%2 bytes).")
                     .arg(caminho)
                     .arg(info.size());
        return e;
    }
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) {
        e.erro = QStringLiteral("Não foi possível abrir \"%1\": %2").arg(caminho, f.errorString());
        return e;
    }
    const QByteArray conteudo = f.readAll();
    const QString nomeArquivo = info.fileName();

    // A byte-order mark and blank lines may come before the header.
    qsizetype p = conteudo.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (p < conteudo.size()
           && (conteudo[p] == ' ' || conteudo[p] == '\t' || conteudo[p] == '\r' || conteudo[p] == '\n'))
        ++p;
    // The header must lie within the first 4096 bytes, which also bounds the text the patterns
    // below search.
    const QByteArray inicio = conteudo.mid(p, 4096);
    enum class Declarada { Utf8, Latin, Ascii } declarada = Declarada::Utf8;
    // For XML the body starts at the declaration itself, since le() steps over "<?" blocks.
    qsizetype corpo = p;
    if (inicio.startsWith("<?xml") || inicio.startsWith("<?OFX") || inicio.startsWith("<?ofx")) {
        if (!inicio.contains("<?OFX") && !inicio.contains("<?ofx")) {
            e.erro = QStringLiteral("O arquivo \"%1\" não é um extrato OFX: falta o cabeçalho OFX.").arg(nomeArquivo);
            return e;
        }
        e.versao = QStringLiteral("2.x");
        static const QRegularExpression xmlDecl(QStringLiteral("^<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"),
                                                QRegularExpression::CaseInsensitiveOption);
        const auto m = xmlDecl.match(QString::fromLatin1(inicio));
        // XML that declares no encoding is taken as UTF-8, the default of its standard.
        e.codificacao = m.hasMatch() ? m.captured(1).toUpper() : QStringLiteral("UTF-8");
        static const QStringList utf8 = {QStringLiteral("UTF-8"), QStringLiteral("UTF8")};
        static const QStringList ascii = {QStringLiteral("US-ASCII"), QStringLiteral("USASCII"),
                                          QStringLiteral("ASCII")};
        static const QStringList latin = {QStringLiteral("ISO-8859-1"),   QStringLiteral("ISO8859-1"),
                                          QStringLiteral("LATIN1"),       QStringLiteral("LATIN-1"),
                                          QStringLiteral("WINDOWS-1252"), QStringLiteral("CP1252")};
        if (utf8.contains(e.codificacao)) {
            declarada = Declarada::Utf8;
        } else if (ascii.contains(e.codificacao)) {
            declarada = Declarada::Ascii;
        } else if (latin.contains(e.codificacao)) {
            declarada = Declarada::Latin;
        } else {
            e.erro = QStringLiteral("Codificação \"%1\" do arquivo OFX não é conhecida (são aceitas UTF-8, US-ASCII, "
                                    "ISO-8859-1 e windows-1252).")
                         .arg(e.codificacao);
            return e;
        }
    } else if (inicio.startsWith("OFXHEADER")) {
        static const QRegularExpression cabecalhoSgml(QStringLiteral("^OFXHEADER\\s*:\\s*100\\s"));
        const QString cab =
            QString::fromLatin1(inicio.left(inicio.indexOf('<') < 0 ? inicio.size() : inicio.indexOf('<')));
        if (!cabecalhoSgml.match(cab).hasMatch()) {
            e.erro = QStringLiteral("O arquivo \"%1\" não é um extrato OFX: falta o cabeçalho OFX.").arg(nomeArquivo);
            return e;
        }
        e.versao = QStringLiteral("1.x");
        static const QRegularExpression enc(QStringLiteral("ENCODING\\s*:\\s*([A-Za-z0-9-]+)"));
        static const QRegularExpression chs(QStringLiteral("CHARSET\\s*:\\s*([A-Za-z0-9-]+)"));
        const QString encoding = enc.match(cab).captured(1).toUpper();
        const QString charset = chs.match(cab).captured(1).toUpper();
        e.codificacao = encoding + QLatin1Char('/') + charset;
        const bool chsLatin = charset == QLatin1String("1252") || charset == QLatin1String("ISO-8859-1")
            || charset == QLatin1String("8859-1") || charset == QLatin1String("WINDOWS-1252");
        const bool chsNenhum = charset.isEmpty() || charset == QLatin1String("NONE");
        if (encoding == QLatin1String("UTF-8") && (chsNenhum || charset == QLatin1String("UTF-8") || chsLatin)) {
            declarada = Declarada::Utf8;
        } else if (encoding == QLatin1String("USASCII") && (chsNenhum || chsLatin)) {
            // USASCII with a Latin charset announces 8-bit text. With NONE or no charset it
            // promises plain ASCII, and a byte above 0x7F raises the warning further down.
            declarada = chsLatin ? Declarada::Latin : Declarada::Ascii;
        } else {
            e.erro = QStringLiteral("Codificação \"%1\" do arquivo OFX não é conhecida (são aceitas USASCII com "
                                    "CHARSET 1252 ou ISO-8859-1, e UTF-8).")
                         .arg(e.codificacao);
            return e;
        }
        const qsizetype lt = conteudo.indexOf('<', p);
        // Steps over the header lines, which are not markup. With no '<' at all the body is empty,
        // and le() reports the file as incomplete.
        corpo = lt < 0 ? conteudo.size() : lt;
    } else {
        e.erro = QStringLiteral("O arquivo \"%1\" não é um extrato OFX: falta o cabeçalho OFX.").arg(nomeArquivo);
        return e;
    }

    // The bytes say what the text is: valid UTF-8 is UTF-8, anything else windows-1252
    // (a superset of Latin-1 for these files), whatever the header claims.
    bool oito = false;
    const bool utf8 = utf8Valido(conteudo.constData() + p, conteudo.size() - p, oito);
    e.codificacaoLida = utf8 ? QStringLiteral("UTF-8") : QStringLiteral("windows-1252");
    // Pure ASCII reads the same under each accepted declaration, so without a byte above 0x7F
    // there is no warning. A file that declares 1252 but whose accents form valid UTF-8 gets one.
    if (oito && ((declarada == Declarada::Utf8) != utf8 || declarada == Declarada::Ascii))
        e.avisoCodificacao = QStringLiteral("O cabeçalho do arquivo declara %1, mas o texto é %2: lido como %2.")
                                 .arg(e.codificacao, e.codificacaoLida);

    Leitor leitor(conteudo, corpo, utf8, e, progresso);
    if (!leitor.le()) {
        // Entries read before the error are dropped, because a partial list would pass for a
        // complete statement. The version and encoding fields stay filled.
        e.lancamentos.clear();
        e.recusados.clear();
        e.deixadosDeFora = 0;
        e.bancos.clear();
        if (!e.cancelado)
            e.erro = QStringLiteral("O arquivo \"%1\" %2.").arg(nomeArquivo, e.erro);
    }
    return e;
}

QStringList AvisosDoExtrato(const ExtratoOfx &e, int codigoBanco)
{
    QStringList r;
    if (!e.avisoCodificacao.isEmpty())
        r << e.avisoCodificacao;
    QStringList outros;
    for (const QString &b : e.bancos) {
        // Compared as numbers, so "001" matches bank 1. An identifier that is not a number is
        // listed as another bank.
        bool ok = false;
        const int n = b.toInt(&ok);
        if (!ok || n != codigoBanco)
            outros << b;
    }
    // Also empty when no statement named a bank, as in a file with card statements only.
    if (!outros.isEmpty())
        r << QStringLiteral("O extrato é do banco %1, não do banco %2 que está sendo testado.")
                 .arg(outros.join(QStringLiteral(", ")))
                 .arg(codigoBanco);
    if (e.deixadosDeFora)
        r << QStringLiteral(
                 "%1 transação(ões) de investimento deixada(s) de fora: não são lançamentos de conta ou de cartão.")
                 .arg(e.deixadosDeFora);
    return r;
}

QString TextoRecusado(const LancamentoRecusado &r)
{
    // The identifier and the reason can hold text from the file; one arg() call for both keeps a
    // percent sign in the FITID from being read as a place marker.
    return r.identificador.isEmpty()
        ? QStringLiteral("Lançamento da linha %1 não lido: %2.").arg(r.linha).arg(r.motivo)
        : QStringLiteral("Lançamento da linha %1 (FITID %2) não lido: %3.").arg(r.linha).arg(r.identificador, r.motivo);
}

bool MapeamentoCasa(const MapeamentoExtrato &m, const QString &texto)
{
    const QString a = semEspacos(m.texto);
    // Every string starts with the empty one, so by prefix a mapping without text would match all
    // the lines; here it matches none.
    if (a.isEmpty())
        return false;
    const QString t = semEspacos(texto);
    // With forma 1, "TARIFA" takes "Tarifa mensal"; with another value the whole text must be
    // equal, and it does not.
    return m.forma == 1 ? t.startsWith(a) : t == a;
}

ConferenciaExtrato ConfereExtrato(const QList<LancamentoExtrato> &linhas, const QList<MapeamentoExtrato> &mapeamentos)
{
    // c.linhas follows the order of linhas, so position i in both is the same entry. r.mapeamentos
    // holds positions in the mapeamentos argument, not ids, and is meaningful only with that same
    // list.
    ConferenciaExtrato c;
    for (const LancamentoExtrato &l : linhas) {
        ConferenciaLinha r;
        // The search goes on after a match, because a second one is what makes the line ambiguous.
        for (int i = 0; i < mapeamentos.size(); ++i)
            if (MapeamentoCasa(mapeamentos[i], l.texto))
                r.mapeamentos.append(i);
        if (r.mapeamentos.isEmpty()) {
            r.situacao = SituacaoLinha::SemMapeamento;
            ++c.semMapeamento;
        } else if (r.mapeamentos.size() > 1) {
            // Two matches count as ambiguous even if both would give the same code; none is chosen
            // and codigo is not set.
            r.situacao = SituacaoLinha::Ambigua;
            ++c.ambiguas;
        } else {
            const MapeamentoExtrato &m = mapeamentos[r.mapeamentos.first()];
            // A mapping has one code for each side. If only the credit code is filled, a debit
            // entry with the same text ends as SemCodigo.
            r.codigo = l.credito ? m.codigoCredito : m.codigoDebito;
            if (r.codigo.isEmpty()) {
                r.situacao = SituacaoLinha::SemCodigo;
                ++c.semCodigo;
            } else {
                r.situacao = SituacaoLinha::Conciliada;
                ++c.conciliadas;
            }
        }
        c.linhas.append(r);
    }
    return c;
}

QList<MapeamentoExtrato> MapeamentosDoBanco(int codigoBanco, const QString &alias)
{
    kdata::Query q;
    q.setDatabaseName(alias);
    // Ordering by id gives the mappings fixed positions for the same rows, and ConfereExtrato
    // reports matches by position.
    q.setSql(QStringList{
        QStringLiteral("SELECT ID_HISTOR_CONCILIACAO_EXTRATO, HISTORICO_CORRESPONDENTE, FORMA_BUSCA_HIST_BANCARIO,"),
        QStringLiteral("       CODIGO_HISTORICO_BANCARIO, CODIGO_HISTORICO_BANCARIO_DEB"),
        QStringLiteral("  FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO"),
        QStringLiteral(" WHERE CODIGO_BANCO = :CODIGO_BANCO"),
        QStringLiteral(" ORDER BY ID_HISTOR_CONCILIACAO_EXTRATO")});
    q.paramByName(QStringLiteral("CODIGO_BANCO")).setAsInteger(codigoBanco);
    q.open();
    QList<MapeamentoExtrato> r;
    for (; !q.eof(); q.next()) {
        MapeamentoExtrato m;
        m.id = q.fieldByName(QStringLiteral("ID_HISTOR_CONCILIACAO_EXTRATO")).asInteger();
        m.texto = q.fieldByName(QStringLiteral("HISTORICO_CORRESPONDENTE")).asString();
        m.forma = int(q.fieldByName(QStringLiteral("FORMA_BUSCA_HIST_BANCARIO")).asInteger());
        m.codigoCredito = q.fieldByName(QStringLiteral("CODIGO_HISTORICO_BANCARIO")).asString();
        m.codigoDebito = q.fieldByName(QStringLiteral("CODIGO_HISTORICO_BANCARIO_DEB")).asString();
        r.append(m);
    }
    return r;
}

QString TextoSituacao(SituacaoLinha s)
{
    // Without a default case a compiler can warn when a new state has no text here; the return
    // after the switch covers values outside the enumeration.
    switch (s) {
    case SituacaoLinha::Conciliada: return QStringLiteral("Conciliada");
    case SituacaoLinha::SemMapeamento: return QStringLiteral("Sem mapeamento");
    case SituacaoLinha::Ambigua: return QStringLiteral("Ambígua");
    case SituacaoLinha::SemCodigo: return QStringLiteral("Sem código do lado");
    }
    return QString();
}

}   // namespace kuvra
