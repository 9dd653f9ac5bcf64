#pragma once
// Check custody exchange with Bradesco: the remittance file of a custody batch
// and the import of the bank's return file.

#include "iface/custody_iface.h"
#include "iface/custody_texts.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace kuvra {

// A remittance or return file that cannot be created, written, renamed or read.
class CustodyIoError : public std::runtime_error {
public:
    explicit CustodyIoError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// Field kinds of the bank's fixed-width layout.
enum class TipoCampo { A, N };

// Trims blanks and control characters, pads (A: spaces on the right,
// N: zeros on the left) and cuts to the width.
QString FormataCampoRemessa(const QString &fonte, TipoCampo tipo, int tamanho);
QString FormataCampoRemessa(const QString &fonte, QChar tipo, int tamanho);

// The file-name part of the remittance target: not blank, at most kNomeArquivoMaximo
// characters (nomeArquivoRemessaValido).
bool ValidaNomeArquivo(const QString &nomeArquivo);

// Writes the remittance file of the window's current batch. Refusals show a box
// and end with kdata::Abort; file failures raise CustodyIoError; database errors
// propagate. The target is replaced only by a complete file, and the call returns
// only once the file and its name are on the disk. Progress goes to the window
// as checks written of the batch's checks.
void GravaRemessaCustodia(RemessaCustodiaWindow **janela);

// The text from its first character that is not '0'.
QString RetiraZerosEsquerda(const QString &texto);

// Shows the import-failure box with the detail, discards every cached change of
// the window's item query and puts the header row back into edit state. The
// caller then stops with kdata::Abort.
void FalhaImportacao(RetornoCustodiaWindow &janela, const QString &detalhe);

// Reads the return file named by the window's header row, checks it against the
// agency and account and collects one item per check in Q_RetornoCustodia,
// applying them only when the whole file passed. Nothing is committed here:
// on the server each matched item is held (its row updated in place) until the
// caller's transaction ends, so that two imports of one file store it once.
// Lines end in LF, CR LF or a lone CR; a line longer than a record is an import
// failure, and anything but a regular file raises CustodyIoError. Progress goes
// to the window as lines read of the file's line count; a false answer ends the
// import as a failure (kCancelada).
void LeRetornoCustodia(RetornoCustodiaWindow **janela);

}   // namespace kuvra
