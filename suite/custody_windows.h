#pragma once
// The host's check custody windows: sending the remittance file of a batch and
// importing the bank's return file. The queries run on the host's connection
// (alias "Kuvra_Host"); the files themselves are written and read by the plug-in.
// By concern: custody_sql.h (statements), custody_host.h (the host's connection
// and user actions), custody_format.h (texts), custody_grid.h (grids),
// custody_progress.h, custody_remessa.h (remittance), custody_retorno.h (return).

#include "suite/custody_format.h"
#include "suite/custody_host.h"
#include "suite/custody_progress.h"
#include "suite/custody_remessa.h"
#include "suite/custody_retorno.h"
#include "suite/custody_sql.h"

class QWidget;

namespace suite {

struct Plugin;

// One window of each kind at a time: a second call brings the open one forward.
TF_RemessaCustodiaCheque *openRemessaCustodia(const Plugin &plugin, QWidget *parent);
TF_RetornoCustodiaCheque *openRetornoCustodia(const Plugin &plugin, QWidget *parent);

}   // namespace suite
