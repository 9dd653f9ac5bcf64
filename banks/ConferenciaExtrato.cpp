/*
 * Turns an OFX bank statement into a list of entries and sorts those entries by how a bank's text
 * mappings catch them. LeExtratoOfx checks the file itself and reports a refusal in erro; then
 * libofx calls aoLerLancamento for each transaction, which appends to the ExtratoOfx being built.
 * ConfereExtrato works only on the two lists it is given, so a caller first reads the statement
 * and fetches the mappings with MapeamentosDoBanco. Its result names mappings by index, so it
 * makes sense only beside the same, unchanged list. The libofx message switches set before a parse
 * are globals of the process.
 */
#include "banks/ConferenciaExtrato.h"

#include "platform/data/dataset.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <libofx/libofx.h>

#include <cmath>
#include <memory>

namespace kuvra {

namespace {

// 64 MiB, 67,108,864 bytes; a file of exactly that size still passes. The limit is tested before
// readAll, which takes the whole file into memory.
constexpr qint64 kMaiorArquivo = 64LL * 1024 * 1024;

QString semEspacos(const QString &s) { return s.trimmed().toUpper(); }

// The texts libofx hands back are UTF-8 for 1.x files (it converts their
// charset); an XML file's bytes come through as the file has them.
QString textoDoArquivo(const char *bytes, bool latin1)
{
    return latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

// What the callback gets through libofx's void pointer. The statement is borrowed, so it has to
// outlive the libofx_proc_file call.
struct Leitura {
    ExtratoOfx *extrato;
    bool latin1;
};

int aoLerLancamento(const struct OfxTransactionData d, void *dados)
{
    auto *l = static_cast<Leitura *>(dados);
    LancamentoExtrato x;
    // libofx marks each field it found with a _valid flag. A field without it keeps the default: a
    // null date, zero cents, an empty text. The date is the local calendar day of the posted
    // moment.
    if (d.date_posted_valid)
        x.data = QDateTime::fromSecsSinceEpoch(d.date_posted).date();
    // Rounded, not truncated: 19.99 * 100 comes out as 1998.9999999999998 in a double, which a
    // plain cast would turn into 1998 cents instead of 1999.
    if (d.amount_valid)
        x.valorCentavos = std::llround(d.amount * 100.0);
    // The sign decides the side, whatever type the file gives; the type counts only for an amount
    // of zero. A zero with no valid type ends up as a debit.
    x.credito = x.valorCentavos > 0
        || (x.valorCentavos == 0 && d.transactiontype_valid && d.transactiontype == OFX_CREDIT);
    // A memo that is present but empty also falls back to the name.
    if (d.memo_valid && d.memo[0])
        x.texto = textoDoArquivo(d.memo, l->latin1);
    else if (d.name_valid)
        x.texto = textoDoArquivo(d.name, l->latin1);
    x.texto = x.texto.trimmed();
    if (d.fi_id_valid)
        x.identificador = QString::fromLatin1(d.fi_id);
    l->extrato->lancamentos.append(x);
    return 0;
}

void silenciaLibofx()
{
    // These are libofx's own globals, so the silence holds for every other use of the library in
    // the process too.
    ofx_PARSER_msg = 0;
    ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = ofx_DEBUG4_msg = ofx_DEBUG5_msg = 0;
    ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = ofx_ERROR_msg = 0;
}

}  // namespace

// Checks run from cheap to costly: existence, kind, size, header, closing tag, then the parse.
// Callers must test erro, because versao and codificacao may already be filled in when a later
// check refuses the file.
ExtratoOfx LeExtratoOfx(const QString &caminho)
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
        e.erro = QStringLiteral("O arquivo \"%1\" é grande demais para um extrato (%2 bytes).").arg(caminho).arg(info.size());
        return e;
    }
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) {
        e.erro = QStringLiteral("Não foi possível abrir \"%1\": %2").arg(caminho, f.errorString());
        return e;
    }
    const QByteArray conteudo = f.readAll();
    // Only the first 4096 bytes are searched for the header. They are decoded as Latin-1 below
    // because that accepts any byte, and the real encoding is not known yet.
    const QByteArray inicio = conteudo.left(4096);

    // The version and the encoding come from the header; anything we cannot
    // name is refused rather than read as the wrong letters.
    bool latin1 = false;
    static const QRegularExpression xmlDecl(QStringLiteral("<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Anchored at the start of the text: only white space may come before OFXHEADER.
    static const QRegularExpression cabecalhoSgml(QStringLiteral("^\\s*OFXHEADER\\s*:\\s*100"));
    const QString cab = QString::fromLatin1(inicio);
    // The OFX processing instruction is what marks a 2.x file; an XML declaration alone is not
    // enough.
    if (cab.contains(QStringLiteral("<?OFX"), Qt::CaseInsensitive)) {
        e.versao = QStringLiteral("2.x");
        const auto m = xmlDecl.match(cab);
        // XML without a declared encoding is UTF-8 by default.
        e.codificacao = m.hasMatch() ? m.captured(1).toUpper() : QStringLiteral("UTF-8");
        if (e.codificacao == QLatin1String("UTF-8") || e.codificacao == QLatin1String("US-ASCII")) {
            latin1 = false;
        } else if (e.codificacao == QLatin1String("ISO-8859-1") || e.codificacao == QLatin1String("LATIN1")
                   || e.codificacao == QLatin1String("WINDOWS-1252")) {
            latin1 = true;
        } else {
            e.erro = QStringLiteral("Codificação \"%1\" do arquivo OFX não é conhecida (são aceitas UTF-8 e ISO-8859-1).")
                         .arg(e.codificacao);
            return e;
        }
    } else if (cabecalhoSgml.match(cab).hasMatch()) {
        e.versao = QStringLiteral("1.x");
        static const QRegularExpression enc(QStringLiteral("ENCODING\\s*:\\s*([A-Za-z0-9-]+)"));
        static const QRegularExpression chs(QStringLiteral("CHARSET\\s*:\\s*([A-Za-z0-9-]+)"));
        // A pattern that does not match captures an empty string. A missing ENCODING is therefore
        // refused by encOk below, while a missing CHARSET passes chsOk. With USASCII and 1252 the
        // name kept is "USASCII/1252".
        const QString encoding = enc.match(cab).captured(1).toUpper();
        const QString charset = chs.match(cab).captured(1).toUpper();
        e.codificacao = encoding + QLatin1Char('/') + charset;
        const bool encOk = encoding == QLatin1String("USASCII") || encoding == QLatin1String("UTF-8");
        const bool chsOk = charset.isEmpty() || charset == QLatin1String("1252") || charset == QLatin1String("NONE")
            || charset == QLatin1String("ISO-8859-1") || charset == QLatin1String("8859-1");
        if (!encOk || !chsOk) {
            e.erro = QStringLiteral("Codificação \"%1\" do arquivo OFX não é conhecida (são aceitas USASCII com "
                                    "CHARSET 1252 ou ISO-8859-1, e UTF-8).").arg(e.codificacao);
            return e;
        }
    } else {
        e.erro = QStringLiteral("O arquivo \"%1\" não é um extrato OFX: falta o cabeçalho OFX.").arg(info.fileName());
        return e;
    }
    // libofx reads a cut file as far as it goes without a word; a whole file
    // ends with its closing tag.
    if (!conteudo.trimmed().toUpper().endsWith("</OFX>")) {
        e.erro = QStringLiteral("O arquivo \"%1\" está incompleto: termina antes de </OFX>.").arg(info.fileName());
        return e;
    }

    silenciaLibofx();
    Leitura leitura{&e, latin1};
    // The context is freed on every way out, after the parse has made its last callback.
    std::unique_ptr<void, int (*)(LibofxContextPtr)> ctx(libofx_get_new_context(), libofx_free_context);
    ofx_set_transaction_cb(ctx.get(), aoLerLancamento, &leitura);
    // libofx opens the file again by name; the bytes read above served only the checks. The
    // encoded name is kept in a variable so that its pointer stays valid during the call.
    const QByteArray nome = QFile::encodeName(caminho);
    const int r = libofx_proc_file(ctx.get(), nome.constData(), OFX);
    if (r < 0) {
        // The callback may have appended entries before the parse failed, and a partial list must
        // not pass for a statement.
        e.lancamentos.clear();
        e.erro = QStringLiteral("O arquivo \"%1\" não pôde ser lido como OFX.").arg(info.fileName());
    }
    return e;
}

// An empty mapping text catches nothing; without that test a "starts with" mapping would catch
// every line, as any text starts with an empty one. A forma other than 1 means equality: "pix "
// catches "PIX RECEBIDO" with forma 1 but not with forma 0.
bool MapeamentoCasa(const MapeamentoExtrato &m, const QString &texto)
{
    const QString a = semEspacos(m.texto);
    if (a.isEmpty())
        return false;
    const QString t = semEspacos(texto);
    return m.forma == 1 ? t.startsWith(a) : t == a;
}

// Gives one result per statement line, in the same order, and counts each line in exactly one of
// the four counters, so they add up to the number of lines. All mappings are tried, with no first
// match winning: two that catch a line make it ambiguous even when their codes agree.
ConferenciaExtrato ConfereExtrato(const QList<LancamentoExtrato> &linhas, const QList<MapeamentoExtrato> &mapeamentos)
{
    ConferenciaExtrato c;
    for (const LancamentoExtrato &l : linhas) {
        ConferenciaLinha r;
        for (int i = 0; i < mapeamentos.size(); ++i)
            if (MapeamentoCasa(mapeamentos[i], l.texto))
                r.mapeamentos.append(i);
        if (r.mapeamentos.isEmpty()) {
            r.situacao = SituacaoLinha::SemMapeamento;
            ++c.semMapeamento;
        } else if (r.mapeamentos.size() > 1) {
            r.situacao = SituacaoLinha::Ambigua;
            ++c.ambiguas;
        } else {
            const MapeamentoExtrato &m = mapeamentos[r.mapeamentos.first()];
            // The single mapping has to hold a code for the line's own side. A debit caught by a
            // mapping with only a credit code ends as SemCodigo.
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

// The order by id keeps the indices stored in ConferenciaLinha repeatable from one call to the
// next while the rows stay the same.
QList<MapeamentoExtrato> MapeamentosDoBanco(int codigoBanco, const QString &alias)
{
    kdata::Query q;
    q.setDatabaseName(alias);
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
    // Without a default the compiler can warn when a new enumerator lacks its text; the empty
    // string after the switch covers values outside the enumeration.
    switch (s) {
    case SituacaoLinha::Conciliada: return QStringLiteral("Conciliada");
    case SituacaoLinha::SemMapeamento: return QStringLiteral("Sem mapeamento");
    case SituacaoLinha::Ambigua: return QStringLiteral("Ambígua");
    case SituacaoLinha::SemCodigo: return QStringLiteral("Sem código do lado");
    }
    return QString();
}

}  // namespace kuvra
