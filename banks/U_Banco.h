/*
 * Declares a dialog whose query and data source are open to callers, while its grid and its
 * loading stay private.
 */
#pragma once
// The bank list window.

#include "platform/data/dataset.h"

#include <QDialog>

class QTableWidget;

namespace kuvra {

class TF_Banco : public QDialog {
    Q_OBJECT
public:
    explicit TF_Banco(QWidget *parent = nullptr);
    kdata::Query *Q_Banco = nullptr;
    kdata::DataSource *DS_Banco = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void FormShow();
    QTableWidget *grid_ = nullptr;
};

}  // namespace kuvra
