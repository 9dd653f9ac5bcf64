#pragma once
// What the host's custody windows and their data share: the host's connection,
// its server time and user, the question to the server after a lost
// connection, and how one user action shows its failures.

#include "platform/data/dataset.h"

#include <QDateTime>
#include <QString>

#include <exception>

class QPushButton;
class QWidget;

namespace suite {

inline const char *const kHostAlias = "Kuvra_Host";

// Server time and user of the host's session.
QDateTime hostServerTime();
QString hostUser();

namespace custody_host {

// The host's connection; a clear error when it is not there.
kdata::Database &hostDb();

// A query on the host's connection.
void prepare(kdata::Query &q, const char *sql);

// What the server recorded of work whose connection was lost before the answer
// of its COMMIT came back.
enum class Registro { Sim, Nao, Desconhecido };

QString textOf(const std::exception_ptr &failure);

// Connects again and asks (for the sending: was it recorded by this sending?).
template <class Pergunta> Registro perguntaAoServidor(Pergunta &&pergunta)
{
    try {
        if (!hostDb().session()->reconnect())
            return Registro::Desconhecido;
        return pergunta() ? Registro::Sim : Registro::Nao;
    } catch (const std::exception &) {
        return Registro::Desconhecido;
    }
}

// One user action: after a lost connection, the reading again that follows a
// failure fails the same way, and the user is told once.
struct Action {
    Action() : outer(current) { current = this; }
    ~Action() { current = outer; }
    Action(const Action &) = delete;
    Action &operator=(const Action &) = delete;
    Action *outer;
    bool lostShown = false;
    static inline Action *current = nullptr;
};

// Shows a failure that escaped an action; a silent abort already showed its own.
void report(const std::exception_ptr &e);

// Buttons act only when pressed (mouse, Alt+letter or Space): Enter on a grid
// or a field never sends or opens anything.
QPushButton *newButton(const QString &caption, QWidget *parent, const char *name);

}   // namespace custody_host
}   // namespace suite
