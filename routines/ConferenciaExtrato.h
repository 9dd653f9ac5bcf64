#pragma once
// A bank statement in OFX (1.x SGML or 2.x XML) read from its bytes, and its
// lines checked against a bank's statement mappings: which mapping catches each
// line, which lines none catches, which two mappings claim. Nothing is stored.
//
// The reader is linear in the file and bounded: a size cap, a nesting cap, and
// a progress callback that can cancel. An entry that cannot be read is listed
// with its reason and line, never shown with a made-up date or amount.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kuvra {

struct LancamentoExtrato {
    LancamentoExtrato() = default;
    LancamentoExtrato(QDate d, qint64 centavos, bool c, QString t, QString id)
        : data(d), valorCentavos(centavos), credito(c), texto(std::move(t)), identificador(std::move(id))
    {}
    QDate data;   // the day written in the file, whatever the time zone
    qint64 valorCentavos = 0;   // signed as in the file
    bool credito = true;
    QString texto;   // the statement text: the memo, or the name when there is no memo
    QString identificador;   // FITID
    QString banco;   // BANKID of the statement; empty for a card or when the file has none
    QString conta;   // "BRANCHID / ACCTID", or ACCTID; empty when the file names none
    bool cartao = false;   // a credit-card statement
    int linha = 0;   // line of <STMTTRN> in the file
};

// An entry the file holds but that could not be read.
struct LancamentoRecusado {
    int linha = 0;   // line of <STMTTRN>
    QString identificador;   // FITID, when it has one
    QString motivo;
};

struct ExtratoOfx {
    QString erro;   // empty when the file was read
    bool cancelado = false;
    QString versao;   // "1.x" or "2.x"
    QString codificacao;   // as the header names it
    QString codificacaoLida;   // what the bytes are: "UTF-8" or "windows-1252"
    QString avisoCodificacao;   // set when the header names another encoding than the bytes have
    QList<LancamentoExtrato> lancamentos;
    QList<LancamentoRecusado> recusados;
    int deixadosDeFora = 0;   // investment transactions: not bank or card entries
    QStringList bancos;   // the distinct BANKIDs of the file's statements

    int totalLancamentos() const { return int(lancamentos.size() + recusados.size()); }
};

// progresso(bytes read, file size) is called now and then; false cancels.
using ProgressoLeitura = std::function<bool(qint64 feito, qint64 total)>;
ExtratoOfx LeExtratoOfx(const QString &caminho, const ProgressoLeitura &progresso = {});

// What the user should know about a statement read for a bank: the header's
// wrong encoding, a file of another bank, what was left out.
QStringList AvisosDoExtrato(const ExtratoOfx &e, int codigoBanco);
// Where each entry that could not be read is, and why.
QString TextoRecusado(const LancamentoRecusado &r);

// One row of KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO.
struct MapeamentoExtrato {
    qint64 id = 0;
    QString texto;   // HISTORICO_CORRESPONDENTE
    int forma = 0;   // 0 "Texto Exato", 1 "Texto Iniciado Por"
    QString codigoCredito;   // empty when none
    QString codigoDebito;
};

enum class SituacaoLinha { Conciliada, SemMapeamento, Ambigua, SemCodigo };

struct ConferenciaLinha {
    SituacaoLinha situacao = SituacaoLinha::SemMapeamento;
    QList<int> mapeamentos;   // indices of every mapping that catches the line
    QString codigo;   // history code of the line's side, from the single mapping
};

struct ConferenciaExtrato {
    QList<ConferenciaLinha> linhas;
    int conciliadas = 0, semMapeamento = 0, ambiguas = 0, semCodigo = 0;
};

// Whether a mapping catches a statement text (both compared trimmed, in capitals).
bool MapeamentoCasa(const MapeamentoExtrato &m, const QString &texto);
ConferenciaExtrato ConfereExtrato(const QList<LancamentoExtrato> &linhas, const QList<MapeamentoExtrato> &mapeamentos);

// The mappings of a bank, read through the connection of the alias.
QList<MapeamentoExtrato> MapeamentosDoBanco(int codigoBanco, const QString &alias = QStringLiteral("Data_Base"));

QString TextoSituacao(SituacaoLinha s);

}   // namespace kuvra
