#pragma once
// The host's custody commands:
//   remessa --lote ID --arquivo PATH [--data-envio "YYYY-MM-DD HH:MM:SS"] [--reenviar]
//     (a batch already sent is sent again only with --reenviar)
//   retorno --conta SEQUENCIAL_CONTA_CORRENTE --arquivo PATH
//   conferir --lote ID
//     (one line per problem, ITEM<TAB>text, then a summary; exit 0 when the
//     batch has no problem, 1 when it has, 2 on a usage error)
// A refusal prints its message on standard error, stores nothing and gives a
// non-zero exit code.

#include "platform/data/dataset.h"
#include "suite/plugin.h"

#include <QStringList>

namespace suite {

// args: the words after the command's name.
int runRemessa(const QStringList &args, kdata::Database &hostDb, const Plugin &plugin);
int runRetorno(const QStringList &args, kdata::Database &hostDb, const Plugin &plugin);
int runConferir(const QStringList &args, kdata::Database &hostDb);

}   // namespace suite
