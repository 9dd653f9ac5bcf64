#pragma once
// Tries a bank's statement mappings on a statement file from the bank (OFX):
// each line with its account, the mapping that catches it and the history code
// of its side; unmatched, ambiguous and code-less lines stand out; counts above,
// and below them what the file got wrong (the entries that could not be read,
// a wrong header encoding, another bank's file). A long file can be cancelled.
// Stores nothing; "Adicionar Mapeamento" hands an unmatched line's text to the
// mapping editor.

#include "routines/ConferenciaExtrato.h"
#include "screens/C_Form.h"

#include <QAbstractTableModel>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QTableView;

namespace kui {
class SpeedButton;
}

namespace kuvra {

class TsiLang;

class ModeloConferenciaExtrato : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { Conta, Data, Valor, Lado, Texto, Situacao, Codigo, Mapeamento, NColunas };
    using QAbstractTableModel::QAbstractTableModel;
    void define(const QList<LancamentoExtrato> &linhas, const QList<MapeamentoExtrato> &maps,
                const ConferenciaExtrato &c);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    const LancamentoExtrato &linha(int i) const { return linhas_[i]; }
    const ConferenciaLinha &resultado(int i) const { return conf_.linhas[i]; }
    static QColor corDaSituacao(SituacaoLinha s);

private:
    QList<LancamentoExtrato> linhas_;
    QList<MapeamentoExtrato> maps_;
    ConferenciaExtrato conf_;
};

class TF_Banco_Extrato_Teste : public TF_Single_Form {
    Q_OBJECT
public:
    // alias: the connection the bank's mappings are read through.
    TF_Banco_Extrato_Teste(int codigoBanco, const QString &alias = QStringLiteral("Data_Base"),
                           QWidget *parent = nullptr);

    kui::SpeedButton *B_Abrir = nullptr;
    kui::SpeedButton *B_AdicionarMapeamento = nullptr;
    QLabel *L_Arquivo = nullptr;
    QLabel *L_Contagem = nullptr;
    QPlainTextEdit *Memo_Avisos = nullptr;   // hidden when the file has nothing to say
    QTableView *Grid_Extrato = nullptr;
    ModeloConferenciaExtrato *Modelo = nullptr;
    TsiLang *siLang = nullptr;

    // Opens the mapping editor with the text filled in; the mappings are read
    // again afterwards. Unset: the button stays disabled.
    std::function<void(const QString &texto)> onAdicionarMapeamento;

    // Reads the file and checks it; false (after a message) when it is not a
    // statement or the reading was cancelled. A long reading shows its progress
    // with a cancel button.
    bool AbreArquivo(const QString &caminho);
    void B_AbrirClick();
    void B_AdicionarMapeamentoClick();
    const ConferenciaExtrato &conferencia() const { return conf_; }

private:
    void Confere();
    void AtualizaBotoes();
    void Retranslate();
    void MostraAvisos();
    int codigoBanco_;
    QString alias_;
    QString arquivo_;
    ExtratoOfx extrato_;
    ConferenciaExtrato conf_;
};

}   // namespace kuvra
