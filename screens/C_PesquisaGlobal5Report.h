#pragma once
// Lookup dialog TF_PesquisaGlobal5Report: one instance per process, created at load.

#include <QDialog>

namespace kuvra {

class TF_PesquisaGlobal5Report : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget *parent = nullptr);
};

}  // namespace kuvra
