#pragma once
// Check custody exchange with Bradesco: the remittance file of a custody batch
// and the import of the bank's return file.

#include "iface/custody_iface.h"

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

// The file-name part of the remittance target: not blank, at most 21 characters.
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

// Message texts the windows and tests share.
namespace custody_msg {
inline const char *const kNomeArquivo = "O nome do arquivo não pode exceder 21 caracteres";
inline const char *const kLoteVazio = "O lote não possui cheques. Não há arquivo de remessa a gerar!";
inline const char *const kLayout =
    "O Arquivo que está sendo importado não satisfaz o layout de retorno. Por favor verifique!";
inline const char *const kLayoutBom =
    "O Arquivo que está sendo importado não satisfaz o layout de retorno: ele começa com a marca UTF-8 (BOM), que o "
    "arquivo do banco não tem. Por favor verifique!";
inline const char *const kAgencia =
    "O Arquivo que está sendo importado pertence a outra Agência. Por favor verifique!";
inline const char *const kConta =
    "O Arquivo que está sendo importado não pertence a Conta Corrente informada. Por favor verifique a Conta!";
inline const char *const kFalha = "Não foi possível importar os dados do arquivo selecionado! ";
inline const char *const kItemNaoEncontrado = "Item da custódia não encontrado: ";
inline const char *const kChequeNaoEncontrado = "Cheque não encontrado: ";
inline const char *const kJaImportado = "Existem registros que já foram importados anteriormente. Linha: ";
inline const char *const kItemRepetido = "Item da custódia repetido no arquivo: ";
inline const char *const kCancelada = "Importação cancelada pelo usuário. Nada foi importado.";
inline const char *const kLinhaLonga = "Linha com mais de 250 caracteres, fora do layout de retorno. Linha: ";
inline const char *const kSequenciaRetorno = "KUVRA_FIN.SQ_CUSTODIA_RETORNO_ITEM";
}  // namespace custody_msg

}  // namespace kuvra
