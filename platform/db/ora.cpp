/*
 * Builds database errors that carry Oracle's numbers and wording, and turns raw Oracle error text
 * into Portuguese sentences for the user. Each builder pairs a fixed number with its text and
 * returns a DbError by value; nothing is thrown here, so raising it is left to the caller.
 * userMessage works the other way, on plain text alone: it looks for ORA codes, so it also handles
 * text that no builder made. The two sides meet in the wording, because some of its patterns pick
 * column names and lengths out of the message. No state is kept between calls apart from the
 * compiled patterns.
 */
#include "platform/db/ora.h"

#include <QRegularExpression>

namespace kdb::ora {

namespace {
// An empty detail adds nothing, so the message never ends in a dangling colon; "timeout" becomes
// ": timeout".
QString tail(const QString &detail) { return detail.isEmpty() ? QString() : QStringLiteral(": ") + detail; }
}   // namespace

DbError uniqueViolated(const QString &what)
{
    return DbError(1, QStringLiteral("unique constraint (%1) violated").arg(what));
}
DbError resourceBusy(const QString &holder)
{
    // The holder is appended as it comes, with no separator, so a caller that passes one must
    // include the leading space or punctuation.
    return DbError(54, QStringLiteral("resource busy and acquire with NOWAIT specified or timeout expired") + holder);
}
DbError deadlock() { return DbError(60, QStringLiteral("deadlock detected while waiting for resource")); }
DbError recursive(const QString &detail)
{
    // If the detail holds the inner error with its own ORA code, userMessage can still find that
    // code; 604 itself has no sentence there.
    return DbError(604, QStringLiteral("error occurred at recursive SQL level 1: %1").arg(detail));
}
DbError invalidSql(const QString &detail)
{
    return DbError(900, QStringLiteral("invalid SQL statement (%1)").arg(detail));
}
DbError invalidIdentifier(const QString &name)
{
    // The quotes are added here, so the name is passed without them.
    return DbError(904, QStringLiteral("\"%1\": invalid identifier").arg(name));
}
DbError ambiguousColumn() { return DbError(918, QStringLiteral("column ambiguously defined")); }
DbError tableNotFound() { return DbError(942, QStringLiteral("table or view does not exist")); }
DbError bindMissing(const QString &name)
{
    return DbError(1006, QStringLiteral("bind variable does not exist: %1").arg(name));
}
DbError cancelled() { return DbError(1013, QStringLiteral("user requested cancel of current operation")); }
DbError insufficientPrivileges() { return DbError(1031, QStringLiteral("insufficient privileges")); }
DbError cannotInsertNull(const QString &column)
{
    // userMessage can name the field only if the column arrives quoted and after a dot, as in
    // "S"."T"."NOME"; a bare NOME gets the general sentence.
    return DbError(1400, QStringLiteral("cannot insert NULL into (%1)").arg(column));
}
DbError cannotUpdateToNull(const QString &column)
{
    return DbError(1407, QStringLiteral("cannot update (%1) to NULL").arg(column));
}
DbError precisionExceeded()
{
    return DbError(1438, QStringLiteral("value larger than specified precision allowed for this column"));
}
DbError divisorIsZero() { return DbError(1476, QStringLiteral("divisor is equal to zero")); }
DbError invalidNumber() { return DbError(1722, QStringLiteral("invalid number")); }
DbError transactionRolledBack() { return DbError(2091, QStringLiteral("transaction rolled back")); }
DbError sequenceMissing() { return DbError(2289, QStringLiteral("sequence does not exist")); }
DbError checkViolated(const QString &name)
{
    return DbError(2290, QStringLiteral("check constraint (%1) violated").arg(name));
}
DbError parentKeyNotFound(const QString &table)
{
    return DbError(2291, QStringLiteral("integrity constraint (%1) violated - parent key not found").arg(table));
}
DbError childRecordFound(const QString &table)
{
    return DbError(2292, QStringLiteral("integrity constraint (%1) violated - child record found").arg(table));
}
DbError lostConnection(const QString &detail)
{
    return DbError(3113, QStringLiteral("end-of-file on communication channel") + tail(detail));
}
DbError notConnected(const QString &detail)
{
    return DbError(3114, QStringLiteral("not connected to ORACLE") + tail(detail));
}
DbError currvalUndefined()
{
    return DbError(8002, QStringLiteral("sequence CURRVAL is not yet defined in this session"));
}
DbError cannotSerialize() { return DbError(8177, QStringLiteral("can't serialize access for this transaction")); }
// This text has neither column nor lengths, so on its own it leads userMessage to the general
// sentence about long text.
DbError valueTooLarge() { return DbError(12899, QStringLiteral("value too large for column")); }

// The tests run in a fixed order and the first hit wins, wherever its code stands in the text.
// Codes are searched in their five-digit, zero-padded form.
QString userMessage(const QString &raw)
{
    // Application errors, 20000 to 20999, come first because their text is already meant for the
    // user, even when other codes follow. The capture stops at the line end: "ORA-20001: Saldo
    // insuficiente" followed by a stack line yields "Saldo insuficiente".
    static const QRegularExpression app(QStringLiteral("ORA-(20\\d\\d\\d): ([^\\n]*)"));
    if (auto m = app.match(raw); m.hasMatch()) return m.captured(2).trimmed();
    if (raw.contains(QLatin1String("ORA-00054")) || raw.contains(QLatin1String("ORA-00060")))
        return QStringLiteral(
            "Este registro está em uso por outro usuário. Aguarde o outro usuário concluir o que está "
            "fazendo e tente novamente.");
    if (raw.contains(QLatin1String("ORA-03113")) || raw.contains(QLatin1String("ORA-03114")))
        return QStringLiteral(
            "A conexão com o banco de dados foi perdida e a operação em andamento foi desfeita. Entre "
            "novamente no sistema e repita a operação.");
    if (raw.contains(QLatin1String("ORA-00001")))
        return QStringLiteral("Já existe um registro com esta chave. Verifique os dados informados.");
    if (raw.contains(QLatin1String("ORA-02292")))
        return QStringLiteral(
            "Este registro não pode ser excluído ou alterado porque existem registros que dependem dele.");
    if (raw.contains(QLatin1String("ORA-02291")))
        return QStringLiteral("O registro relacionado informado não existe. Verifique os códigos informados.");
    if (raw.contains(QLatin1String("ORA-12899"))) {
        // For "S"."T"."NOME" (actual: 45, maximum: 40) the captures are NOME, 45 and 40. The
        // sentence states the maximum first, hence the swapped order of captures 3 and 2 below.
        static const QRegularExpression col(QStringLiteral("\\.\"([^\"]+)\" \\(actual: (\\d+), maximum: (\\d+)\\)"));
        if (auto m = col.match(raw); m.hasMatch())
            return QStringLiteral("O campo %1 aceita no máximo %2 caracteres e recebeu %3.")
                .arg(m.captured(1), m.captured(3), m.captured(2));
        return QStringLiteral("Um texto informado é maior do que o campo aceita.");
    }
    if (raw.contains(QLatin1String("ORA-01438")))
        return QStringLiteral("Um número informado tem mais dígitos do que o campo aceita.");
    if (raw.contains(QLatin1String("ORA-01722"))) return QStringLiteral("Um valor informado não é um número válido.");
    if (raw.contains(QLatin1String("ORA-01400")) || raw.contains(QLatin1String("ORA-01407"))) {
        // The closing parenthesis right after the quote ties the match to the last part of the
        // path, so the column is taken and not the table.
        static const QRegularExpression col(QStringLiteral("\\.\"([^\"]+)\"\\)"));
        if (auto m = col.match(raw); m.hasMatch())
            return QStringLiteral("O campo %1 é obrigatório e não foi preenchido.").arg(m.captured(1));
        return QStringLiteral("Um campo obrigatório não foi preenchido.");
    }
    // Text with no known code goes back unchanged, so the technical detail is not lost.
    return raw;
}

}   // namespace kdb::ora
