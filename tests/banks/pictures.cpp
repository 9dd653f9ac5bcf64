// Pictures of the bank registry's windows, as a new user sees them on the
// demonstration database. Usage: bank_pictures OUTPUT_DIR
#include "banks/U_Banco.h"
#include "banks/U_Banco_Cheque_Visualizar.h"
#include "banks/U_Banco_Detalhe.h"
#include "banks/U_Banco_Detalhe_Extrato_Bancario.h"
#include "banks/U_Banco_Extrato_Teste.h"
#include "banks/U_Config_Boleto.h"
#include "banks/U_Detalhe_Banco_Cheque_Valores.h"
#include "host/U_Erro.h"
#include "host/library.h"
#include "screens/C_PesquisaGlobal5.h"
#include "banks/U_TesteCodigoBoleto.h"
#include "banks/U_TipoCodBar.h"
#include "data/U_Datamodule_Library.h"
#include "platform/db/session.h"
#include "platform/ui/guard.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

namespace {

// Lets the window lay itself out and paint before it is grabbed.
void settle()
{
    // Ten rounds rather than one, because handling one event can post others (a layout request,
    // then a paint) that only a later round delivers.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

// A failure is reported and returned, not thrown. Callers write "save(...) && ok" with the call
// first, so the picture is still attempted when an earlier one failed, and a false result is never
// turned back to true.
bool save(QWidget *w, const QString &file)
{
    settle();
    if (w->grab().save(file))
        return true;
    std::fprintf(stderr, "could not write %s\n", qPrintable(file));
    return false;
}

// Saves the next modal window that comes up, then closes it (nothing changed in it).
void grabModal(const QString &file, bool &ok)
{
    // The timer polls because the modal window does not exist yet: the caller arms this first and
    // then makes the call that blocks in the window's own event loop, where the ticks are
    // delivered. The flag is held by reference and must outlive the timer.
    auto *t = new QTimer;
    t->setInterval(20);
    QObject::connect(t, &QTimer::timeout, t, [t, file, &ok] {
        QWidget *w = QApplication::activeModalWidget();
        // No modal window is up yet, so the next tick, 20 ms later, looks again.
        if (!w)
            return;
        // Stopped before the picture is taken, because save() processes events and another tick
        // could otherwise grab and close the same window a second time.
        t->stop();
        t->deleteLater();
        ok = save(w, file) && ok;
        w->close();
    });
    t->start();
}

}   // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the QApplication is built, so this has to come before it.
    // Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/img");
    QDir().mkpath(dir);
    bool ok = true;
    // An exception that reaches this handler is printed and makes the exit code 1, while the run
    // goes on to the remaining pictures.
    kui::setExceptionHandler([&ok](QObject *, const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        ok = false;
    });

    auto session = kdb::Session::openMemory();
    session->setUserName(QStringLiteral("DEMO"));
    session->loadDemoData();
    kuvra::TDataModule_Library dm;
    // The windows reach the data module and the search window through these globals, which point
    // at objects on this stack. They are set before the first window is built and cleared before
    // those objects are destroyed.
    kuvra::DataModule_Library = &dm;
    dm.Database1->attach(session->handle());

    kuvra::TF_PesquisaGlobal5 pesquisa;
    kuvra::F_PesquisaGlobal5 = &pesquisa;
    {
        kuvra::TF_Banco lista;
        lista.show();
        ok = save(&lista, dir + QStringLiteral("/banco_lista.png")) && ok;
        grabModal(dir + QStringLiteral("/filtro.png"), ok);
        // The click returns only after the filter window has closed, which is why grabModal() is
        // armed on the line before it.
        lista.B_Filtro->click();

        // Banco Bradesco: accounts, barcode types, statement mappings and a check layout.
        kdata::Query *q = lista.Q_Banco;
        // The loop moves the cursor of the list's own query. AlteraRegistro(q) below works on the
        // row where it stops, so nothing in between may move the cursor.
        for (q->first(); !q->eof() && q->fieldByName(QStringLiteral("CODIGO_BANCO")).asInteger() != 237;)
            q->next();
        kuvra::TF_Banco_Detalhe *d = lista.F_Banco_Detalhe;
        // Queued here but run later, once d->AlteraRegistro(q) is turning its event loop. The
        // captures by reference hold because that call stays in this block until d->close() at the
        // end of the lambda.
        QTimer::singleShot(0, d, [&] {
            d->PageControl1->setCurrentWidget(d->TS_Cheque);
            ok = save(d, dir + QStringLiteral("/banco_detalhe.png")) && ok;
            {
                // Each dialog lives in its own block, so it is destroyed before the next one is
                // built on the same bank row.
                kuvra::TF_Banco_Cheque_Visualizar preview(d->DS_Banco, d);
                kuvra::AmostraCheque amostra;
                // Fixed dates keep the picture the same from one run to the next.
                amostra.data = QDate(2026, 12, 15);
                amostra.vencimento = QDate(2027, 1, 14);
                preview.setAmostra(amostra);
                preview.show();
                ok = save(&preview, dir + QStringLiteral("/cheque_visualizar.png")) && ok;
                preview.close();
            }
            {
                kuvra::TF_Banco_Extrato_Teste teste(237, QStringLiteral("Data_Base"), d);
                teste.show();
                ok = teste.AbreArquivo(QStringLiteral(KUVRA_SAMPLES_DIR "/extrato_bradesco_dez2026.ofx")) && ok;
                ok = save(&teste, dir + QStringLiteral("/extrato_testar.png")) && ok;
                teste.close();
            }
            {
                kuvra::TF_Detalhe_Banco_Cheque_Valores valor(d->DS_Banco, d);
                valor.show();
                ok = save(&valor, dir + QStringLiteral("/cheque_valor.png")) && ok;
                valor.close();
            }
            d->PageControl1->setCurrentWidget(d->TS_ProdutoFinanceiro);
            grabModal(dir + QStringLiteral("/pesquisa_produto.png"), ok);
            d->SpeedButton2->click();
            d->PageControl1->setCurrentWidget(d->TS_TipoCodBar);
            ok = save(d, dir + QStringLiteral("/banco_tipos_codbar.png")) && ok;
            d->PageControl1->setCurrentWidget(d->TS_ExtratoBancario);
            ok = save(d, dir + QStringLiteral("/banco_extrato.png")) && ok;
            grabModal(dir + QStringLiteral("/extrato_mapeamento.png"), ok);
            kuvra::F_Banco_Detalhe_Extrato_Bancario->AlteraRegistro(d->Q_HistConcBanco);
            kuvra::TF_TipoCodBar *e = kuvra::F_TipoCodBar;
            // The same pattern one level deeper: this runs inside e->AlteraRegistro() below, and
            // its e->close() lets that call return so that d->close() can end the outer run.
            QTimer::singleShot(0, e, [&, e] {
                ok = save(e, dir + QStringLiteral("/tipocodbar.png")) && ok;
                e->pgcCfgBoleto->setCurrentWidget(e->Pnl_Testar);
                // a real-shaped Bradesco slip (check digits computed by the standard)
                e->Pnl_Testar->edt_Codigo->setText(
                    QStringLiteral("23791.23405 91234.567898 01765.432107 6 16660000123478"));
                ok = save(e, dir + QStringLiteral("/tipocodbar_testar.png")) && ok;
                grabModal(dir + QStringLiteral("/campo_boleto.png"), ok);
                kuvra::F_Config_Boleto->AlteraRegistro(e->Q_Config_Boleto);
                e->close();
            });
            e->AlteraRegistro(d->Q_TipoCodBar);
            d->close();
        });
        d->AlteraRegistro(q);
    }
    {
        // the error window as a user meets it: a bank still in use
        kuvra::TF_Erro erro;
        grabModal(dir + QStringLiteral("/erro.png"), ok);
        erro.Translate(
            nullptr,
            QStringLiteral(
                "ORA-02292: integrity constraint (KUVRA_FIN.FK_AGENCIA_BANCO) violated - child record found"));
    }
    // Cleared while the objects still exist, as they are destroyed only when main returns.
    kuvra::F_PesquisaGlobal5 = nullptr;
    kuvra::DataModule_Library = nullptr;
    return ok ? 0 : 1;
}
