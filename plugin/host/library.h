#pragma once
// The library's application object and its process-wide objects.
// The application object owns every window of the library (not the host's
// windows): what it still owns when the library is unloaded goes with it.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace kuvra {

class TDataModule_Library;

class LibApplication : public QObject {
    Q_OBJECT
public:
    LibApplication();
    ~LibApplication() override;

    // Takes ownership of a top-level window: freed with the application object
    // unless freed earlier (a freed window drops out by itself).
    template <class W> W *own(W *w)
    {
        windows_.emplace_back(w);
        return w;
    }
    bool attached() const { return attached_; }
    void setAttached(bool a) { attached_ = a; }

private:
    std::vector<QPointer<QWidget>> windows_;
    bool attached_ = false;
};

extern LibApplication *Application;

// The start routine (run when the library is loaded) and its undoing at unload.
void LibraryLoad();
void LibraryUnload();

// The exports' bodies, callable from the unit tests without dlopen.
void DoDBSync(void *sessionHandle);
void DoLibExit();
void DoExBanco(bool modal);

// Session parameter transfer: reads and consumes the hand-over rows, returns name=value lines.
QString TransfereParametrosSessao();

}   // namespace kuvra
