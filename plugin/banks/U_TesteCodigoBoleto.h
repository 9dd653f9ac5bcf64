#pragma once
// The "Testar" panel of a barcode type: the clerk pastes the typeable line or
// the barcode of a real slip and sees what is wrong with it, the bank, due date
// and amount it carries, the barcode as printed and, for every field of the
// type, the value its kind, position and length cut from the code. It reads the
// type's field list as it stands in its cursor (saved or not) and never writes.

#include "routines/CodigoBoleto.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QVariant>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTableView;

namespace kdata {
class DataSource;
}

namespace kuvra {

class TsiLang;

// One field of the type and what it cuts from the analysed code.
struct CampoTeste {
    int tipo = 0;   // 0 barcode, 1 typeable line
    QVariant ordem;
    QString nomeCampo;
    QString descricao;
    int posicao = 0;   // from 1; 0 when not filled in
    int tamanho = 0;
    int tamanhoFonte = 0;   // digits of the code it cuts from; 0 when there is none
    CorteCampo corte;
};

// The fields in the field list's order, with the cut value and the mark of the
// fields that fall outside the code.
class ModeloCamposTeste : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { ColTipo, ColOrdem, ColCampo, ColDescricao, ColPosicao, ColTamanho, ColValor, NumColunas };
    static constexpr int ForaDoCodigoRole = Qt::UserRole + 1;   // bool, on every column of the row

    explicit ModeloCamposTeste(QObject *parent = nullptr);
    void setCampos(const QList<CampoTeste> &campos);
    const QList<CampoTeste> &campos() const { return campos_; }
    void retranslate();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    QString textoValor(const CampoTeste &c) const;
    QList<CampoTeste> campos_;
};

// The 44 digits drawn as interleaved 2 of 5, as on the slip.
class DesenhoCodigoBoleto : public QWidget {
    Q_OBJECT
public:
    explicit DesenhoCodigoBoleto(QWidget *parent = nullptr);
    void setCodigo(const QString &digitos44);   // empty: nothing to draw
    QString codigo() const { return codigo_; }
    void setAviso(const QString &texto);   // shown when there is nothing to draw
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString codigo_;
    QString aviso_;
};

class TTesteCodigoBoleto : public QWidget {
    Q_OBJECT
public:
    // `dsConfigBoleto`: the type's field list (ORDEM, NOME_CAMPO, DESCRICAO, TIPO,
    // POSICAO, TAMANHO), read in its own order.
    explicit TTesteCodigoBoleto(kdata::DataSource *dsConfigBoleto, QWidget *parent = nullptr);

    QLabel *L_Codigo = nullptr;
    QLineEdit *edt_Codigo = nullptr;
    QLabel *L_Situacao = nullptr;
    QLabel *L_TituloBarras = nullptr, *L_CodigoBarras = nullptr;
    QLabel *L_TituloLinha = nullptr, *L_LinhaDigitavel = nullptr;
    QLabel *L_TituloBanco = nullptr, *L_Banco = nullptr;
    QLabel *L_TituloVencimento = nullptr, *L_Vencimento = nullptr;
    QLabel *L_TituloValor = nullptr, *L_Valor = nullptr;
    DesenhoCodigoBoleto *Desenho_Barras = nullptr;
    QLabel *L_Campos = nullptr;
    QTableView *grd_Campos = nullptr;
    ModeloCamposTeste *Modelo_Campos = nullptr;
    TsiLang *siLang = nullptr;

    // The day the due-date factor is read near (today unless a test fixes it).
    void setReferencia(QDate dia);
    const AnaliseCodigoBoleto &analise() const { return analise_; }

    void edt_CodigoChange();
    // Reads the field list again (the panel follows its data source by itself).
    void LeCampos();

private:
    void Analisa();
    void Corta();
    void MostraCodigos();
    void Retranslate();
    QString nomeDoBanco(const QString &codigo) const;

    kdata::DataSource *DS_Config_Boleto;
    QDate referencia_;
    AnaliseCodigoBoleto analise_;
    QList<CampoTeste> campos_;
    int marcado_ = -1;   // the field row whose digits are highlighted
};

}   // namespace kuvra
