/*
 * Switches the application's Qt translator by language number and has attached texts refresh
 * themselves. The dispatcher changes the translator first and emits languageChanged afterwards, so
 * each TsiLang callback already sees the new language.
 */
#include "data/siLang.h"

#include <QCoreApplication>

namespace kuvra {

TsiLangDispatcher::TsiLangDispatcher(QObject *owner) : QObject(owner) {}

TsiLangDispatcher::~TsiLangDispatcher()
{
    if (translator_ && QCoreApplication::instance())
        QCoreApplication::removeTranslator(translator_.get());
}

void TsiLangDispatcher::setActiveLanguage(int language)
{
    // Language 1 needs no translator: the source texts show through, as they also do when a .qm
    // file fails to load.
    if (language < 1 || language > 3)
        language = 1;
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
    if (language != 1) {
        auto t = std::make_unique<QTranslator>();
        const QString file = language == 2 ? QStringLiteral(":/i18n/kuvra_es.qm") : QStringLiteral(":/i18n/kuvra_en.qm");
        if (t->load(file)) {
            QCoreApplication::installTranslator(t.get());
            translator_ = std::move(t);
        }
    }
    active_ = language;
    emit languageChanged(language);
}

TsiLang::TsiLang(QObject *owner, std::function<void()> retranslate)
    : QObject(owner), retranslate_(std::move(retranslate))
{
}

void TsiLang::setDispatcher(TsiLangDispatcher *d)
{
    // Dropping the old connection keeps a former dispatcher from still triggering this object.
    disconnect(conn_);
    dispatcher_ = d;
    if (d)
        conn_ = connect(d, &TsiLangDispatcher::languageChanged, this, [this] {
            if (retranslate_)
                retranslate_();
        });
    if (retranslate_)
        retranslate_();
}

}  // namespace kuvra
