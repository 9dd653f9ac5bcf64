#pragma once
// Routines the windows and the custody files share. Each one that touches the
// database makes its own query on the alias "Data_Base", uses it once and frees it.

#include "platform/data/dataset.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>

#include <memory>

namespace kuvra {

// Upper case of the letters a to z only; accented letters stay as typed.
QString UpperAZ(const QString &s);

QString NomeDaEmpresa(double empresa);
std::unique_ptr<QImage> LogotipoDaEmpresa();
QVariant BuscaValor(const QString &tabela, const QString &campo, const QString &campoChave, const QString &condicao,
                    const QVariant &valorChave);
QVariant EmpresaAtual();
double ProximoSequencial(const QString &nomeSequencia);
QDateTime DataServidor();
bool RegistroAlterado(kdata::Query *query);
// Stores the new query in `query` before opening it, so the caller can free it even when opening fails.
kdata::Query *AbreQuery(std::unique_ptr<kdata::Query> &query, const QString &sql);
QString Espacos(int n);

}   // namespace kuvra
