#pragma once
// The host's side of the database: opening the embedded database folder,
// enabling the role, setting the company and leaving the hand-over rows for
// the plug-in, as the suite's host does.

#include "platform/data/dataset.h"
#include "platform/db/session.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace suite {

// The login name of the user running the program.
QString systemUserName();

struct HostOptions {
    QString dbDir;   // empty = the default demo folder under the user's data directory
    int language = 1;
    int company = 1;
    QString user = systemUserName();
};

QString defaultDatabaseFolder();

// Opens the database folder. Only the default folder is created when new (with the
// demo data when asked); a folder given by --db must hold a database already.
std::unique_ptr<kdb::Session> openHostDatabase(const HostOptions &opt, bool demoWhenNew);

// Creates a database in a new (absent or empty) folder, all or nothing: the schema,
// the role password and, with demo, the demonstration data. An existing folder is
// only checked (opened, migrated, the role enabled with the setting); with demo,
// the demonstration data is loaded only where no bank is registered yet.
enum class InitResult { Created, Checked, DemoLoaded, DemoNotLoaded };
InitResult initDatabase(const QString &dir, bool demo);

// SET ROLE with the role password setting, then the company; as the host's own session does.
void enableRoleAndCompany(kdata::Database &hostDb, int company);

// The hand-over rows "*BDE*<name>" for the plug-in's DBSync, marked with the
// host's session: another host on the same folder neither reads nor deletes them.
QStringList handOverParameters(const HostOptions &opt);
void writeHandOverRows(kdata::Database &hostDb, const QStringList &params);
// The hand-over rows of hosts that no longer run (killed before the library took
// them), removed when a host starts; and this host's mark, once the library took its rows.
void removeStaleHandOverRows(kdata::Database &hostDb);
void removeHostMark(kdata::Database &hostDb);

// Runs each statement in one transaction; prints rows as tab-separated lines.
// Returns the process exit code.
int runSqlCommand(kdata::Database &hostDb, const QStringList &statements);

}   // namespace suite
