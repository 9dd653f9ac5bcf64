#pragma once
// The ORA texts of the session layer, one catalogue for both backends: a failure
// reads the same whether the embedded database or the server found it.

#include "platform/db/session.h"

#include <QString>

namespace kdb::ora {

DbError uniqueViolated(const QString &what);   // 00001
DbError resourceBusy(const QString &holder = {});   // 00054; holder: "; em uso pela ..." or empty
DbError deadlock();   // 00060
DbError recursive(const QString &detail);   // 00604
DbError invalidSql(const QString &detail);   // 00900
DbError invalidIdentifier(const QString &name);   // 00904
DbError ambiguousColumn();   // 00918
DbError tableNotFound();   // 00942
DbError bindMissing(const QString &name);   // 01006
DbError cancelled();   // 01013
DbError insufficientPrivileges();   // 01031
DbError cannotInsertNull(const QString &column);   // 01400
DbError cannotUpdateToNull(const QString &column);   // 01407
DbError precisionExceeded();   // 01438
DbError divisorIsZero();   // 01476
DbError invalidNumber();   // 01722
DbError transactionRolledBack();   // 02091
DbError sequenceMissing();   // 02289
DbError checkViolated(const QString &name);   // 02290
DbError parentKeyNotFound(const QString &table);   // 02291
DbError childRecordFound(const QString &table);   // 02292
DbError lostConnection(const QString &detail = {});   // 03113
DbError notConnected(const QString &detail = {});   // 03114
DbError currvalUndefined();   // 08002
DbError cannotSerialize();   // 08177
DbError valueTooLarge();   // 12899

// What a user reads for a raw error text, in Portuguese: the application's own
// message of an ORA-20xxx, a plain explanation of the common failures, else the text.
QString userMessage(const QString &raw);

}   // namespace kdb::ora
