#pragma once
// Progress of the host's long custody work.

#include <QString>
#include <QtGlobal>

class QProgressDialog;
class QWidget;

namespace suite {

// Progress of a long custody job past kProgressoMinimo items: a dialog modal to
// the window, or without a window in batch mode a line on standard error when
// it is a terminal (scripts reading it get nothing extra). One per job.
class CustodyProgress {
public:
    static constexpr qint64 kProgressoMinimo = 300;

    // label: "%1 de %2 cheques gravados"; cancellable: the dialog has "Cancelar".
    CustodyProgress(QWidget *window, QString label, bool cancellable);
    ~CustodyProgress();
    CustodyProgress(const CustodyProgress &) = delete;
    CustodyProgress &operator=(const CustodyProgress &) = delete;

    // False once the user cancelled.
    bool update(qint64 done, qint64 total);

private:
    QWidget *window_;
    QString label_;
    bool cancellable_;
    bool cancelled_ = false;
    bool lineShown_ = false;
    QProgressDialog *dialog_ = nullptr;
};

}   // namespace suite
