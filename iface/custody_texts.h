#pragma once
// Texts of the custody exchange that the host program and the plug-in both show,
// and the file-name rule the host checks before it holds a batch.

#include <QString>

namespace kuvra {

// Message texts the windows and tests share.
namespace custody_msg {
inline const char *const kNomeArquivo = "O nome do arquivo não pode exceder 21 caracteres";
inline const char *const kLoteVazio = "O lote não possui cheques. Não há arquivo de remessa a gerar!";
inline const char *const kLayout =
    "O Arquivo que está sendo importado não satisfaz o layout de retorno. Por favor verifique!";
inline const char *const kLayoutBom =
    "O Arquivo que está sendo importado não satisfaz o layout de retorno: ele começa com a marca UTF-8 (BOM), que o "
    "arquivo do banco não tem. Por favor verifique!";
inline const char *const kAgencia = "O Arquivo que está sendo importado pertence a outra Agência. Por favor verifique!";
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
}   // namespace custody_msg

// The bank takes file names of at most this many characters.
inline constexpr qsizetype kNomeArquivoMaximo = 21;

// The file-name part of the remittance target: not blank (blanks and control
// characters do not count) and at most kNomeArquivoMaximo characters.
inline bool nomeArquivoRemessaValido(const QString &nome)
{
    bool blank = true;
    for (QChar c : nome)
        if (c.unicode() > 0x20) {
            blank = false;
            break;
        }
    return !blank && nome.size() <= kNomeArquivoMaximo;
}

}   // namespace kuvra
