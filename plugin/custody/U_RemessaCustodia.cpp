// The custody remittance file of a batch of post-dated checks (Bradesco layout,
// 250-character records ending in CR LF, Latin-1).

#include "custody/custody.h"
#include "routines/custody_text.h"

#include "platform/data/dataset.h"
#include "platform/ui/msgbox.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kuvra {

namespace {

using custody_text::isBlank;
using custody_text::textOf;
using custody_text::trimmed;

// Counts the characters of a record without its line ending; with CR LF each record takes 252
// bytes in the file.
constexpr int kRecord = 250;
constexpr qsizetype kFlushAt = 1 << 16;
// Checks between two progress reports.
constexpr qint64 kProgressStep = 64;

// Writes one formatted field into a record buffer (pos counts from 1).
void putField(char *rec, int pos, int width, QStringView src, TipoCampo tipo)
{
    char *out = rec + pos - 1;
    const QStringView t = trimmed(src);
    const int len = int(t.size());
    // Text, and numbers that fill or exceed the width, are left-aligned: the first width
    // characters are kept and the rest of the field gets blanks. A number of exactly the width
    // needs no padding, so it takes this branch too.
    if (tipo == TipoCampo::A || len >= width) {
        const int n = len < width ? len : width;
        for (int i = 0; i < n; ++i)
            out[i] = custody_text::latin1(t[i]);
        std::memset(out + n, ' ', size_t(width - n));
    } else {
        // Shorter numbers are right-aligned behind zeros: "237" in a width of 5 becomes "00237",
        // and an empty source becomes all zeros.
        const int pad = width - len;
        std::memset(out, '0', size_t(pad));
        for (int i = 0; i < len; ++i)
            out[pad + i] = custody_text::latin1(t[i]);
    }
}

// Copies without the terminating NUL, which would otherwise land in the column after the literal.
void putLiteral(char *rec, int pos, const char *text) { std::memcpy(rec + pos - 1, text, std::strlen(text)); }

// Characters from..from+count-1 (from 1) of s, shorter or empty past its end.
QStringView slice(const QString &s, int from, int count)
{
    // The result is a view into s, so the caller must keep that string alive in a variable while
    // the view is used.
    const qsizetype start = from - 1;
    if (start >= s.size())
        return {};
    // The count is clipped to what is left: from 20, count 10 on a 25-character text gives its
    // last 6 characters.
    return QStringView(s).mid(start, qMin<qsizetype>(count, s.size() - start));
}

void putDate(char *rec, int pos, const QDate &d)
{
    // A missing date still has to fill its eight columns, so it goes out as zeros and the fields
    // after it keep their place.
    if (!d.isValid()) {
        std::memset(rec + pos - 1, '0', 8);
        return;
    }
    // snprintf ends its text with a NUL, so the digits are formatted here and only the eight of
    // them are copied into the record.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year() % 10000, d.month(), d.day());
    std::memcpy(rec + pos - 1, buf, 8);
}

void putTime(char *rec, int pos, const QDateTime &dt)
{
    const QTime t = dt.time();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.hour(), t.minute(), t.second());
    std::memcpy(rec + pos - 1, buf, 6);
}

// Every call comes before the output file is opened, so a refused batch leaves nothing on disk.
[[noreturn]] void refuse(const QString &text)
{
    kui::messageBox(text, kui::MsgKind::Error, kui::mbOK);
    throw kdata::Abort();
}

// Call open() once, then record() for each line, then commit(). If an exception leaves the caller
// before commit(), the destructor discards the temporary file and an existing target stays as it
// was.
class RemessaWriter {
public:
    // The extra room is for the record that crosses the threshold, because record() tests the size
    // only after appending.
    explicit RemessaWriter(const QString &path) : file_(path) { buf_.reserve(kFlushAt + 2 * (kRecord + 2)); }

    void open()
    {
        // failure() reads errno, so it is cleared first; a value left by some earlier call would
        // be reported as the cause.
        errno = 0;
        if (!file_.open(QIODevice::WriteOnly))
            throw failure(QStringLiteral("criar"));
        // it holds the issuers' CPF and CNPJ: the owner's only, as the database files
        if (::fchmod(file_.handle(), S_IRUSR | S_IWUSR) != 0)
            throw failure(QStringLiteral("criar"));
    }

    // rec holds kRecord characters; CR LF is added here.
    void record(const char *rec)
    {
        buf_.append(rec, kRecord);
        buf_.append("\r\n", 2);
        // 260 records make 65520 bytes, just under the threshold, so a block is written with the
        // 261st.
        if (buf_.size() >= kFlushAt)
            flush();
    }

    // The data reaches the disk before the file takes the target's name, and the
    // name before the caller records the sending: a failed sync is a failed write.
    void commit()
    {
        // The order matters: the own buffer goes to the QSaveFile, its buffer to the system, and
        // only then can fdatasync put all of it on the disk.
        flush();
        errno = 0;
        if (!file_.flush())
            throw failure();
        if (::fdatasync(file_.handle()) != 0)
            throw failure();
        errno = 0;
        if (!file_.commit())
            throw failure();
        try {
            // The rename is an entry in the folder, not in the file, so syncing the file's data
            // does not cover it; the folder is synced separately.
            syncFolder();
        } catch (...) {
            // The batch stays pending: its file must not stay beside it.
            QFile::remove(file_.fileName());
            throw;
        }
    }

private:
    void syncFolder()
    {
        const QString folder = QFileInfo(file_.fileName()).absolutePath();
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // errno is saved at once because close() may change it. This local hides the member
        // function failure(), which is why the exception is built by hand below.
        int failure = fd < 0 ? errno : 0;
        if (fd >= 0) {
            if (::fsync(fd) != 0)
                failure = errno;
            ::close(fd);
        }
        if (failure != 0)
            throw CustodyIoError(
                QStringLiteral("Não foi possível gravar o arquivo %1: a pasta %2 não foi sincronizada com o disco: %3")
                    .arg(file_.fileName(), folder, QString::fromLocal8Bit(std::strerror(failure))));
    }

    void flush()
    {
        // Nothing is pending when the last record has just triggered a write.
        if (buf_.isEmpty())
            return;
        errno = 0;
        // A short write counts as a failure as well, and the buffer is emptied only after all of
        // it was accepted.
        if (file_.write(buf_) != buf_.size())
            throw failure();
        buf_.clear();
    }

    // A failure in words: a full disk is named with its folder, whatever the
    // library's text for it ("Erro desconhecido").
    CustodyIoError failure(const QString &verb = QStringLiteral("gravar")) const
    {
        // Must stay first: the folder and file system queries below can overwrite errno.
        const int err = errno;
        const QString folder = QFileInfo(file_.fileName()).absolutePath();
        struct statvfs fs {};
        // An exceeded quota counts as a full disk. The free-block test catches the case where
        // errno does not tell the reason.
        const bool full = err == ENOSPC || err == EDQUOT
            || (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_bavail == 0);
        if (full)
            return CustodyIoError(
                QStringLiteral("Não foi possível %1 o arquivo %2: o disco está cheio; não há espaço na pasta %3")
                    .arg(verb, file_.fileName(), folder));
        // With errno still zero the system has no reason to give, so Qt's own text is used.
        const QString why = err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : file_.errorString();
        return CustodyIoError(QStringLiteral("Não foi possível %1 o arquivo %2: %3").arg(verb, file_.fileName(), why));
    }

    // Written beside the target and renamed over it on commit; dropped otherwise.
    QSaveFile file_;
    QByteArray buf_;
};

}   // namespace

// The string counterpart of putField, with the same trimming, cutting and padding: "12" as N in 5
// gives "00012", "AB" as A in 4 gives "AB" and two blanks.
QString FormataCampoRemessa(const QString &fonte, TipoCampo tipo, int tamanho)
{
    if (tamanho <= 0)
        return QString();
    const QStringView t = trimmed(fonte);
    if (t.size() >= tamanho)
        return t.left(tamanho).toString();
    const QString pad(tamanho - t.size(), tipo == TipoCampo::A ? QChar(' ') : QChar('0'));
    return tipo == TipoCampo::A ? t.toString() + pad : pad + t.toString();
}

QString FormataCampoRemessa(const QString &fonte, QChar tipo, int tamanho)
{
    // Either case of the letter N means numeric; any other letter is treated as text.
    return FormataCampoRemessa(fonte, tipo.toUpper() == QChar('N') ? TipoCampo::N : TipoCampo::A, tamanho);
}

bool ValidaNomeArquivo(const QString &nomeArquivo) { return nomeArquivoRemessaValido(nomeArquivo); }

void GravaRemessaCustodia(RemessaCustodiaWindow **janela)
{
    if (!janela || !*janela)
        throw std::invalid_argument("GravaRemessaCustodia: no remittance window");
    RemessaCustodiaWindow &w = **janela;
    kdata::Query &main = *w.Q_MainTable();
    kdata::Query &q = *w.Q_RemessaChequesCustodia();

    const QString path = w.targetFilePath();
    // Without a slash lastIndexOf gives -1, so mid(0) takes the whole path as the name.
    const QString nome = path.mid(path.lastIndexOf(QChar('/')) + 1);
    if (!ValidaNomeArquivo(nome))
        refuse(QString::fromUtf8(custody_msg::kNomeArquivo));

    const QDateTime envio = main.fieldByName(QStringLiteral("DATA_ENVIO")).asDateTime();
    if (main.fieldByName(QStringLiteral("DATA_ENVIO")).isNull() || !envio.isValid())
        refuse(QStringLiteral("A data de envio do lote não foi informada."));

    // The header takes the company, branch and account from the current row, so the cursor has to
    // stand on the first check before it is built.
    q.first();
    // Without checks the file would have no account and a wrong line count.
    if (q.eof())
        refuse(QString::fromUtf8(custody_msg::kLoteVazio));

    // The fields are looked up by name once; inside the loop the same references give the values
    // of the row q.next() moved to.
    kdata::Field &fEmpresa = q.fieldByName(QStringLiteral("CODIGO_EMPRESA_CUSTODIA"));
    kdata::Field &fConta = q.fieldByName(QStringLiteral("NUMERO_CONTA"));
    kdata::Field &fDigito = q.fieldByName(QStringLiteral("DIGITO"));
    kdata::Field &fFilial = q.fieldByName(QStringLiteral("CODIGO_FILIAL_CUSTODIA"));
    kdata::Field &fAgencia = q.fieldByName(QStringLiteral("CODIGO_AGENCIA"));
    kdata::Field &fBarra = q.fieldByName(QStringLiteral("CODIGO_BARRA"));
    kdata::Field &fValor = q.fieldByName(QStringLiteral("VALOR_CHEQUE"));
    kdata::Field &fData = q.fieldByName(QStringLiteral("DATA"));
    kdata::Field &fVencimento = q.fieldByName(QStringLiteral("VENCIMENTO"));
    kdata::Field &fEmitente = q.fieldByName(QStringLiteral("CODIGO_CLIENTE_EMITENTE"));
    kdata::Field &fCgc = q.fieldByName(QStringLiteral("CGC"));
    kdata::Field &fTipoPessoa = q.fieldByName(QStringLiteral("TIPO_PESSOA"));
    kdata::Field &fLote = q.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE"));
    kdata::Field &fItem = q.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_ITEM"));
    kdata::Field &fLinha = q.fieldByName(QStringLiteral("SEQUENCIAL_LINHA"));
    kdata::Field &fTotalLinhas = q.fieldByName(QStringLiteral("TOTAL_LINHAS"));
    kdata::Field &fQtde = q.fieldByName(QStringLiteral("QTDE_REGISTROS"));
    kdata::Field &fTotal = q.fieldByName(QStringLiteral("VALOR_TOTAL"));

    RemessaWriter out(path);
    out.open();

    // One buffer serves all three record kinds. It has no terminating NUL, and column n is rec[n -
    // 1].
    char rec[kRecord];

    // Header.
    std::memset(rec, ' ', kRecord);
    rec[0] = '0';
    putDate(rec, 2, envio.date());
    putLiteral(rec, 10, "CUSTODIA");
    putLiteral(rec, 18, "00000");
    putField(rec, 23, 6, textOf(fEmpresa), TipoCampo::N);
    putTime(rec, 29, envio);
    putLiteral(rec, 35, "237");
    putField(rec, 38, 5, textOf(fAgencia), TipoCampo::N);
    putField(rec, 43, 13, textOf(fConta), TipoCampo::N);
    putField(rec, 56, 1, textOf(fDigito), TipoCampo::A);
    putField(rec, 58, 5, textOf(fFilial), TipoCampo::N);
    putLiteral(rec, 181, "0000000001");
    out.record(rec);

    // Details: the constant parts are set once.
    std::memset(rec, ' ', kRecord);
    rec[0] = '1';
    putLiteral(rec, 83, "000");
    // Index 85 is column 86, so the zeros fill columns 86 to 105, right up to the batch key at
    // 106.
    std::memset(rec + 85, '0', 20);
    putLiteral(rec, 113, "000");

    // The statement counts the batch's checks on every row: the total is known
    // without reading the rows ahead.
    const qint64 cheques = textOf(fQtde).toLongLong();
    // The same on every row (over the whole batch): read once, for the trailer.
    const QString qtde = textOf(fQtde), total = textOf(fTotal), totalLinhas = textOf(fTotalLinhas);
    qint64 escritos = 0;
    for (; !q.eof(); q.next()) {
        // Kept in a variable because the slices below are views into it. The parts are reordered:
        // the clearing code (9 to 11) goes out ahead of the bank (1 to 3) and agency (4 to 7).
        const QString barra = textOf(fBarra);
        putField(rec, 2, 3, slice(barra, 9, 3), TipoCampo::A);
        putField(rec, 5, 3, slice(barra, 1, 3), TipoCampo::A);
        putField(rec, 8, 4, slice(barra, 4, 4), TipoCampo::A);
        putField(rec, 12, 1, slice(barra, 19, 1), TipoCampo::A);
        // The ten account characters go into twelve columns, so two zeros come in front.
        putField(rec, 13, 12, slice(barra, 20, 10), TipoCampo::N);
        putField(rec, 25, 1, slice(barra, 8, 1), TipoCampo::A);
        putField(rec, 26, 6, slice(barra, 12, 6), TipoCampo::A);
        putField(rec, 32, 1, slice(barra, 30, 1), TipoCampo::A);
        putField(rec, 33, 17, textOf(fValor), TipoCampo::N);
        // The check type goes as it is; a short magnetic line leaves a blank
        // rather than a record one character short.
        rec[49] = barra.size() >= 18 ? custody_text::latin1(barra.at(17)) : ' ';
        putDate(rec, 51, fData.asDate());
        putDate(rec, 59, fVencimento.asDate());

        if (fEmitente.isNull()) {
            // Without an issuer, columns 67 to 82 are overwritten as a whole, or the previous
            // check's document would remain in the reused buffer.
            std::memset(rec + 66, '0', 16);
            putLiteral(rec, 116, "0006");
        } else {
            const QString cgc = textOf(fCgc);
            // A CNPJ is cut 8-4-2 into fields of 9, 5 and 2: "12345678000195" becomes "012345678",
            // "00001", "95". The cut goes by position, so the text must hold digits only.
            if (textOf(fTipoPessoa) == QLatin1String("J")) {
                putField(rec, 67, 9, slice(cgc, 1, 8), TipoCampo::N);
                putField(rec, 76, 5, slice(cgc, 9, 4), TipoCampo::N);
                putField(rec, 81, 2, slice(cgc, 13, 2), TipoCampo::N);
            } else {
                // Any other person type is cut as a CPF, 9-2 with a zero branch: "12345678909"
                // becomes "123456789", "00000", "09".
                putField(rec, 67, 9, slice(cgc, 1, 9), TipoCampo::N);
                putLiteral(rec, 76, "00000");
                putField(rec, 81, 2, slice(cgc, 10, 2), TipoCampo::N);
            }
            putLiteral(rec, 116, "0004");
        }

        const QString lote = textOf(fLote);
        // The batch key goes out twice in different widths: 4321 becomes "0004321" here and
        // "000000004321" at column 120.
        putField(rec, 106, 7, lote, TipoCampo::N);
        putField(rec, 120, 12, lote, TipoCampo::N);
        // LeRetornoCustodia reads the item key from this same position and width in a return line
        // and strips the zeros to find the item.
        putField(rec, 132, 13, textOf(fItem), TipoCampo::N);
        putField(rec, 181, 10, textOf(fLinha), TipoCampo::N);
        out.record(rec);

        if (++escritos % kProgressStep == 0)
            w.progresso(escritos, cheques);
    }
    // Reports the final count, which the loop skips unless it is a multiple of 64.
    w.progresso(escritos, cheques);

    // Trailer.
    std::memset(rec, ' ', kRecord);
    rec[0] = '9';
    putDate(rec, 2, envio.date());
    putLiteral(rec, 10, "CUSTODIA");
    // The cursor is past the last row by now, so the totals come from the texts saved before the
    // loop.
    putField(rec, 18, 9, qtde, TipoCampo::N);
    putField(rec, 27, 17, total, TipoCampo::N);
    putField(rec, 181, 10, totalLinhas, TipoCampo::N);
    out.record(rec);

    // Only here does the file appear under its target name; until then a failure leaves just the
    // temporary file, which is dropped.
    out.commit();
}

}   // namespace kuvra
