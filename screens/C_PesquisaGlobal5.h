#pragma once
// Lookup dialog TF_PesquisaGlobal5: one instance per process, created at load.

#include <QDialog>

namespace kuvra {

class TF_PesquisaGlobal5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget *parent = nullptr);
};

}  // namespace kuvra
