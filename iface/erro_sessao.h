#pragma once
// What a user reads for the failures of a database shared by many users: a
// record held by another user's open work (a wait or a deadlock), and a lost connection. Shared by the
// error window and the host's custody windows and commands; header only, since
// the host program does not link the plug-in.

#include <QString>

namespace kuvra {

inline const char *const kRegistroEmUso =
    "Este registro está em uso por outro usuário. Aguarde o outro usuário concluir o que está fazendo e tente "
    "novamente.";
inline const char *const kConfirmacaoIncerta =
    "A conexão com o banco de dados foi perdida enquanto a operação era confirmada e não foi possível saber se ela "
    "foi gravada. Entre novamente no sistema e confira antes de repetir a operação.";
inline const char *const kConexaoPerdida =
    "A conexão com o banco de dados foi perdida e a operação em andamento foi desfeita. Entre novamente no sistema "
    "e repita a operação.";

inline const char *const kAcessoRecusado =
    "O servidor de base de dados recusou o acesso: a senha do usuário do servidor não foi informada ou está errada. "
    "Grave-a no arquivo ~/.pgpass (legível somente pelo dono) ou na variável de ambiente PGPASSWORD, nunca no "
    "endereço da base.";
inline const char *const kServidorFora =
    "Não foi possível conectar ao servidor de base de dados. Confira se o servidor está no ar e se o endereço da base "
    "(--db ou o arquivo de configuração) está certo.";

// The explanation of a raw error text; empty when it is none of these failures.
inline QString mensagemSessao(const QString &raw)
{
    // a deadlock is a record held by another user's work, as the wait is
    if (raw.contains(QLatin1String("ORA-00054")) || raw.contains(QLatin1String("ORA-00060")))
        return QString::fromUtf8(kRegistroEmUso);
    if (raw.contains(QLatin1String("ORA-03113")) && raw.contains(QLatin1String("durante a confirmação")))
        return QString::fromUtf8(kConfirmacaoIncerta);
    if (raw.contains(QLatin1String("ORA-03113")) || raw.contains(QLatin1String("ORA-03114")))
        return QString::fromUtf8(kConexaoPerdida);
    if (raw.contains(QLatin1String("ORA-01017")))
        return QString::fromUtf8(kAcessoRecusado);
    if (raw.contains(QLatin1String("ORA-12541")))
        return QString::fromUtf8(kServidorFora);
    return QString();
}

// A lost connection stays lost: its explanation is for the first failure only.
inline bool conexaoPerdida(const QString &raw)
{
    return raw.contains(QLatin1String("ORA-03113")) || raw.contains(QLatin1String("ORA-03114"));
}

// The raw text with its explanation on the line before, for message boxes and
// command lines, where the technical text has no other place.
inline QString comExplicacao(const QString &raw)
{
    const QString explicacao = mensagemSessao(raw);
    return explicacao.isEmpty() ? raw : explicacao + QLatin1Char('\n') + raw;
}

}   // namespace kuvra
