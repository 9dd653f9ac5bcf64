#pragma once
// Lookup dialog TF_PesquisaGlobal: one instance per process, created at load.

#include <QDialog>

namespace kuvra {

class TF_PesquisaGlobal : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget *parent = nullptr);
};

}  // namespace kuvra
