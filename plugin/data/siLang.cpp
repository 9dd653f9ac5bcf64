/*
 * Switches the interface language by exchanging the installed Qt translators and then signalling
 * the change, upon which each bound component runs its window's retranslate step. The new
 * translators must be installed before the signal, or the windows would fetch their texts from the
 * old ones.
 */
#include "data/siLang.h"

#include <QCoreApplication>
#include <QDir>

namespace kuvra {

TsiLangDispatcher::TsiLangDispatcher(QObject *owner) : QObject(owner) {}

TsiLangDispatcher::~TsiLangDispatcher()
{
    // Qt keeps its list of translators in the application object, so without one there is nothing
    // to remove them from.
    if (QCoreApplication::instance())
        for (auto &t : translators_)
            QCoreApplication::removeTranslator(t.get());
}

void TsiLangDispatcher::setActiveLanguage(int language)
{
    if (language < 1 || language > 3)
        language = 1;
    for (auto &t : translators_)
        QCoreApplication::removeTranslator(t.get());
    translators_.clear();
    if (language != 1) {
        // every area keeps its own file: kuvra_es.qm, banco_es.qm, ...
        const QString suffix = language == 2 ? QStringLiteral("_es.qm") : QStringLiteral("_en.qm");
        const QStringList files =
            QDir(QStringLiteral(":/i18n")).entryList({QLatin1Char('*') + suffix}, QDir::Files, QDir::Name);
        for (const QString &name : files) {
            auto t = std::make_unique<QTranslator>();
            // A file that does not load is skipped, and its texts stay as written in the code.
            if (t->load(QStringLiteral(":/i18n/") + name)) {
                QCoreApplication::installTranslator(t.get());
                translators_.push_back(std::move(t));
            }
        }
    }
    active_ = language;
    emit languageChanged(language);
}

TsiLang::TsiLang(QObject *owner, std::function<void()> retranslate)
    : QObject(owner), retranslate_(std::move(retranslate))
{}

void TsiLang::setDispatcher(TsiLangDispatcher *d)
{
    // Without this, binding again to the same dispatcher would run the retranslate step twice per
    // change.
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

}   // namespace kuvra
