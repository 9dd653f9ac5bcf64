#pragma once
// The application role of a database on a server: what a workstation's login
// role is granted through, and no more. It reads and writes the suite's tables
// and uses their sequences; the layer's own tables (the roles' password hashes,
// the schema versions) it cannot write, and the hashes it cannot read: SET ROLE
// asks the server to check a password's hash (functions of the schema's owner).

#include <QByteArray>
#include <QString>

#include <functional>

namespace kdb::pg {

class Server;

// Makes the role "<database>_app" (NOLOGIN) and the functions SET ROLE uses, and
// grants what the role may do on every table and sequence there is now. Run by
// the owner of the schemas after an install or a migration, and at an open of a
// database that lacks them.
void grantApplicationRole(Server &server);

// Whether this connection owns the schemas and the functions or the role's grants are missing.
bool applicationRoleToMake(Server &server);

// SET ROLE on a server: the role's salt, then the hash of the password checked
// there. Refuses as the embedded database does (ORA-01919, ORA-01979).
void enableRoleOnServer(Server &server, const QString &role, bool hasPassword,
                        const std::function<QString(const QByteArray &salt)> &hash);

}   // namespace kdb::pg
