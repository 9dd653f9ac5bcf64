#pragma once
// Lookup dialog TF_PesquisaGlobal2: one instance per process, created at load.

#include <QDialog>

namespace kuvra {

class TF_PesquisaGlobal2 : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget *parent = nullptr);
};

}  // namespace kuvra
