#include "host/library.h"

#include "banks/U_Banco.h"
#include "data/U_Datamodule_Library.h"
#include "data/shared_routines.h"
#include "host/U_Erro.h"
#include "platform/ui/guard.h"
#include "platform/ui/msgbox.h"
#include "screens/C_PesquisaGlobal.h"
#include "screens/C_PesquisaGlobal2.h"
#include "screens/C_PesquisaGlobal5.h"
#include "screens/C_PesquisaGlobal5Report.h"

#include <QApplication>
#include <QEventLoop>
#include <QScopeGuard>

#include <cmath>
#include <cstdio>
#include <memory>

#include <dlfcn.h>

namespace kuvra {

LibApplication *Application = nullptr;

namespace {

// Classes of this module have their meta-objects in its image.
bool inThisModule(const void *address)
{
    Dl_info here{}, there{};
    return dladdr(reinterpret_cast<const void *>(&inThisModule), &here) != 0 && dladdr(address, &there) != 0
        && here.dli_fbase == there.dli_fbase;
}

// A failure of one of the library's windows (or of something inside one); the
// host's own windows are not the library's business. Without a sender there is
// nothing to tell by, and the library takes it as before.
bool ofLibrary(const QObject *sender)
{
    if (!sender)
        return true;
    for (const QObject *o = sender; o; o = o->parent())
        if (o == Application || inThisModule(o->metaObject()))
            return true;
    return false;
}

// The handler DBSync puts in front of the host's: the library's failures go to
// the error window, every other one to what the host had installed (or, when it
// had nothing, to the plain box of kui::guard).
struct LibraryHandler {
    kui::ExceptionHandler previous;
    void operator()(QObject *sender, const std::exception &e) const
    {
        if (ofLibrary(sender) && F_Erro) {
            F_Erro->Translate(sender, e);
            return;
        }
        if (previous) {
            previous(sender, e);
            return;
        }
        throw std::runtime_error(e.what());
    }
};

void installHandler()
{
    const kui::ExceptionHandler current = kui::exceptionHandler();
    if (!current.target<LibraryHandler>())
        kui::setExceptionHandler(LibraryHandler{current});
}

// Gives the host back the handler it had before DBSync.
void removeHandler()
{
    const kui::ExceptionHandler current = kui::exceptionHandler();
    if (const LibraryHandler *h = current.target<LibraryHandler>())
        kui::setExceptionHandler(h->previous);
}

}   // namespace

LibApplication::LibApplication() { setObjectName(QStringLiteral("Application")); }

LibApplication::~LibApplication()
{
    // Newest first, as owned windows may refer to older ones.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        delete it->data();
    windows_.clear();
}

void LibraryLoad()
{
    if (Application)
        return;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::fputs("kuvrabanco: the host must create its QApplication before loading the library\n", stderr);
        return;
    }
    Application = new LibApplication;
    F_PesquisaGlobal = Application->own(new TF_PesquisaGlobal);
    F_PesquisaGlobal2 = Application->own(new TF_PesquisaGlobal2);
    F_PesquisaGlobal5 = Application->own(new TF_PesquisaGlobal5);
    F_PesquisaGlobal5Report = Application->own(new TF_PesquisaGlobal5Report);
    F_Erro = Application->own(new TF_Erro);
    DataModule_Library = new TDataModule_Library(Application);
    kdata::FormatSettings::global().setShortDateFormat(QStringLiteral("dd/mm/yyyy"));
}

void LibraryUnload()
{
    // The host may have ended its QApplication already; then nothing of Qt can be freed safely.
    if (!Application || !QCoreApplication::instance())
        return;
    // No handler of a module about to be unmapped may stay behind.
    removeHandler();
    delete Application;
    Application = nullptr;
    F_PesquisaGlobal5Report = nullptr;
    F_Banco = nullptr;
}

namespace {
void requireLoaded()
{
    if (!Application || !DataModule_Library)
        throw std::runtime_error("A biblioteca não foi iniciada (LibExit já chamado ou QApplication ausente).");
}
}   // namespace

QString TransfereParametrosSessao()
{
    kdata::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    // Only the rows this session's host left: another host's are none of ours.
    const qlonglong session = kdata::Database::findByAlias(QStringLiteral("Data_Base"))->session()->sessionId();
    q.setSql(QStringLiteral("select * from kuvra.kuvra_session where name like '*BDE*%' and session_id = :session_id "
                            "order by n_value"));
    q.paramByName(QStringLiteral("session_id")).setAsInteger(session);
    q.open();
    QStringList lines;
    for (q.first(); !q.eof(); q.next()) {
        QString name = q.fieldByName(QStringLiteral("name")).asString();
        name.remove(QStringLiteral("*BDE*"));
        lines << name + QLatin1Char('=') + q.fieldByName(QStringLiteral("c_value")).asString();
    }
    q.close();
    q.setSql(QStringLiteral("delete kuvra.kuvra_session where name like '*BDE*%' and session_id = :session_id"));
    q.paramByName(QStringLiteral("session_id")).setAsInteger(session);
    q.execSql();
    return lines.join(QStringLiteral("\r\n"));
}

void DoDBSync(void *sessionHandle)
{
    requireLoaded();
    // Steps 1 and 2: our windows need no native handle; the handler takes the
    // failures of the library's windows.
    installHandler();
    Application->setAttached(true);

    kdata::Database *db = DataModule_Library->Database1;
    db->closeDataSets();
    if (db->isAttached())
        db->detach();
    else
        db->close();
    db->attach(sessionHandle);
    const QString text = TransfereParametrosSessao();
    db->detach();
    db->setParams(text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n")));
    db->attach(sessionHandle);

    bool ok = false;
    int language = db->param(QStringLiteral("LANGUAGE")).toInt(&ok);
    if (!ok)
        language = 1;
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(language);
}

void DoLibExit()
{
    // From here on the host's failures, and those of a non-modal window that
    // outlives this call, are the host's to show.
    removeHandler();
    auto release = [](auto *&ref) {
        auto *obj = ref;
        ref = nullptr;
        delete obj;
    };
    release(F_PesquisaGlobal);
    release(F_PesquisaGlobal2);
    release(F_PesquisaGlobal5);
    release(F_Erro);
    release(DataModule_Library);
}

void DoExBanco(bool modal)
{
    requireLoaded();
    auto *w = Application->own(new TF_Banco);
    // F_Banco never names a freed window, however the window goes.
    QObject::connect(w, &QObject::destroyed, [w] {
        if (F_Banco == w)
            F_Banco = nullptr;
    });
    F_Banco = w;
    // Freed on every way out but the non-modal show (also when the server time fails).
    auto release = qScopeGuard([w] { delete w; });
    const QDateTime servidor = DataServidor();
    // The server keeps whole seconds; so does the comparison.
    QDateTime local = QDateTime::currentDateTime();
    local = local.addMSecs(-local.time().msec());
    if (!modal) {
        release.dismiss();
        w->show();
        return;
    }
    // 0.125 day = 3 hours; exactly 3 hours still shows the window.
    const qint64 diff = std::llabs(servidor.secsTo(local));
    if (diff > 3LL * 3600) {
        kui::messageBox(QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
                        kui::MsgKind::Warning, kui::mbOK);
        return;
    }
    w->showModal();
}

}   // namespace kuvra
