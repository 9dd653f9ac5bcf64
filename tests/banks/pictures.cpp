// Pictures of the bank list and the bank detail window, as a new user sees them
// on the demonstration database. Usage: bank_pictures OUTPUT_DIR
#include "banks/U_Banco.h"
#include "banks/U_Banco_Detalhe.h"
#include "data/U_Datamodule_Library.h"
#include "platform/db/session.h"
#include "platform/ui/guard.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

namespace {

// Lets the window lay itself out and paint before it is grabbed.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

bool save(QWidget *w, const QString &file)
{
    settle();
    if (w->grab().save(file))
        return true;
    std::fprintf(stderr, "could not write %s\n", qPrintable(file));
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/img");
    QDir().mkpath(dir);
    bool ok = true;
    kui::setExceptionHandler([&ok](QObject *, const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        ok = false;
    });

    auto session = kdb::Session::openMemory();
    session->setUserName(QStringLiteral("DEMO"));
    session->loadDemoData();
    kuvra::TDataModule_Library dm;
    kuvra::DataModule_Library = &dm;
    dm.Database1->attach(session->handle());

    {
        kuvra::TF_Banco lista;
        lista.show();
        ok = save(&lista, dir + QStringLiteral("/banco_lista.png")) && ok;

        // Banco Bradesco: accounts, barcode types, statement mappings and a check layout.
        kdata::Query *q = lista.Q_Banco;
        for (q->first(); !q->eof() && q->fieldByName(QStringLiteral("CODIGO_BANCO")).asInteger() != 237;)
            q->next();
        kuvra::TF_Banco_Detalhe *d = lista.F_Banco_Detalhe;
        QTimer::singleShot(0, d, [&] {
            d->PageControl1->setCurrentWidget(d->TS_Cheque);
            ok = save(d, dir + QStringLiteral("/banco_detalhe.png")) && ok;
            d->close();
        });
        d->AlteraRegistro(q);
    }
    kuvra::DataModule_Library = nullptr;
    return ok ? 0 : 1;
}
