#pragma once
// The translation dispatcher and the per-window translation component, on Qt's
// translator. Languages count from 1: 1 Portuguese (the texts as written in the
// code), 2 Spanish, 3 English. Changing the active language re-translates every
// window whose component is bound to the dispatcher, open now or created later.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTranslator>

#include <functional>
#include <memory>
#include <vector>

namespace kuvra {

class TsiLangDispatcher : public QObject {
    Q_OBJECT
public:
    explicit TsiLangDispatcher(QObject *owner = nullptr);
    ~TsiLangDispatcher() override;

    QStringList langNames() const
    {
        return {QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")};
    }
    int activeLanguage() const { return active_; }
    // A number outside 1..3 selects 1.
    void setActiveLanguage(int language);

signals:
    void languageChanged(int language);

private:
    int active_ = 1;
    // one translator per area file (kuvra_xx.qm, banco_xx.qm, ...)
    std::vector<std::unique_ptr<QTranslator>> translators_;
};

// A window's translation component: calls the window's retranslate step now
// and whenever the dispatcher's language changes.
class TsiLang : public QObject {
    Q_OBJECT
public:
    TsiLang(QObject *owner, std::function<void()> retranslate);
    void setDispatcher(TsiLangDispatcher *d);
    TsiLangDispatcher *dispatcher() const { return dispatcher_; }

private:
    std::function<void()> retranslate_;
    QPointer<TsiLangDispatcher> dispatcher_;
    QMetaObject::Connection conn_;
};

}   // namespace kuvra
