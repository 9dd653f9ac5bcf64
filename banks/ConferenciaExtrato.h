#pragma once
// A bank statement in OFX (1.x SGML or 2.x XML, Latin-1 or UTF-8) read with
// libofx, and its lines checked against a bank's statement mappings: which
// mapping catches each line, which lines none catches, which two mappings claim.
// Nothing is stored.

#include <QDate>
#include <QList>
#include <QString>

namespace kuvra {

struct LancamentoExtrato {
    QDate data;
    qint64 valorCentavos = 0;   // signed as in the file
    bool credito = true;
    QString texto;              // the statement text: the memo, or the name when there is no memo
    QString identificador;      // FITID
};

struct ExtratoOfx {
    QString erro;               // empty when the file was read
    QString versao;             // "1.x" or "2.x"
    QString codificacao;        // as the header names it
    QList<LancamentoExtrato> lancamentos;
};

ExtratoOfx LeExtratoOfx(const QString &caminho);

// One row of KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO.
struct MapeamentoExtrato {
    qint64 id = 0;
    QString texto;              // HISTORICO_CORRESPONDENTE
    int forma = 0;              // 0 "Texto Exato", 1 "Texto Iniciado Por"
    QString codigoCredito;      // empty when none
    QString codigoDebito;
};

enum class SituacaoLinha { Conciliada, SemMapeamento, Ambigua, SemCodigo };

struct ConferenciaLinha {
    SituacaoLinha situacao = SituacaoLinha::SemMapeamento;
    QList<int> mapeamentos;     // indices of every mapping that catches the line
    QString codigo;             // history code of the line's side, from the single mapping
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

}  // namespace kuvra
