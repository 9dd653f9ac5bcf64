#pragma once
// The host's commands that try a bank's settings on real material, storing nothing:
//   boleto --codigo CODIGO [--tipo ID_TIPO_CODBAR]
//       checks a slip's typeable line or barcode and, with a barcode type, prints
//       the value each of its fields cuts from the code;
//   extrato --banco CODIGO_BANCO --arquivo CAMINHO.ofx
//       one line per statement entry with the mapping that catches it, then the counts.
// Exit code 0 when the code is valid / the statement was read, 1 when it is not,
// 2 for a wrong command line.

#include "platform/data/dataset.h"

#include <QStringList>

namespace suite {

int runBoleto(const QStringList &args, kdata::Database &hostDb);
int runExtrato(const QStringList &args, kdata::Database &hostDb);

}   // namespace suite
